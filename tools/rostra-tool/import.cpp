// An import run: the input files (a directory of cards too) read one after another into the
// locked data file's list, the records that cannot be stored written to the rejects file in
// their original text, the report, the save, and the exit status. Nothing vanishes: every
// card or row either comes in or is named in the report (and kept in the rejects file).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "tool.h"

namespace {

struct run {
  long added = 0, replaced = 0, kept = 0, refused = 0;
  std::FILE *report = nullptr;   // the lines for standard output, shown once the run is done
  std::FILE *rejects = nullptr;  // a new file beside the one named, in its place at the end
  std::string rejects_tmp;
  std::string header, last_header;  // CSV: the current file's header line, the one last written
  bool header_done = false;
  bool write_failed = false;
  std::vector<addrrec *> incoming;     // the records read, in their order, not yet in the list
  std::vector<std::size_t> where_at;  // where each one came from: its start in wheres
  std::string wheres;
};
run r;

void out(std::FILE *f, const std::string &s) {
  if (f && std::fwrite(s.data(), 1, s.size(), f) != s.size()) r.write_failed = true;
}

// A record read is kept aside; all of them come into the list together once every input
// is read (merge_incoming), which decides as inserting them one after another would.
void keep(const char *rec, const std::string &where) {
  addrrec *p = qalloc();
  if (!p) throw std::bad_alloc();
  std::memcpy(p->lname, rec, RECLEN);
  r.incoming.push_back(p);
  r.where_at.push_back(r.wheres.size());
  r.wheres += where;
}

// The kept records into the list; the report names each one that met a name already
// there, in the order they were read.
void merge_incoming() {
  const std::size_t n = r.incoming.size();
  std::vector<signed char> result(n);
  qmerge(r.incoming.data(), long(n), result.data());
  for (std::size_t i = 0; i < n; ++i) {
    if (result[i] == QMERGE_ADDED) {
      ++r.added;
      continue;
    }
    const char *rec = r.incoming[i]->lname;
    std::size_t end = i + 1 < n ? r.where_at[i + 1] : r.wheres.size();
    std::string where = r.wheres.substr(r.where_at[i], end - r.where_at[i]);
    if (result[i] == QMERGE_REPLACED) {
      ++r.replaced;
      out(r.report, "replaced: " + name_of(rec) + " (" + where + ")\n");
    } else {
      ++r.kept;
      out(r.report, "kept: " + name_of(rec) + " (" + where + "): the name is in the file already; --replace replaces it\n");
    }
    qfree(r.incoming[i]);
  }
  r.incoming.clear();
}

void refuse(const std::string &raw, const std::string &where, const std::string &reason) {
  ++r.refused;
  tool_error("refused: " + where + ": " + reason);
  if (!r.rejects) return;
  if (!r.header.empty() && !r.header_done && r.header != r.last_header) out(r.rejects, r.header), r.last_header = r.header;
  r.header_done = true;
  out(r.rejects, raw);
}

void note(const std::string &text) { std::fprintf(stderr, "rostra-tool: note: %s\n", text.c_str()); }

void drop_rejects() {
  if (r.rejects) std::fclose(r.rejects);
  if (!r.rejects_tmp.empty()) ::unlink(r.rejects_tmp.c_str());
  r.rejects = nullptr;
  r.rejects_tmp.clear();
}

bool same_file(const std::string &a, const struct stat &b) {
  struct stat s;
  return ::stat(a.c_str(), &s) == 0 && s.st_dev == b.st_dev && s.st_ino == b.st_ino;
}

// The rejects file may be neither the data file nor an input: writing it would destroy them.
bool rejects_name_ok(const import_opts &o) {
  struct stat st;
  bool exists = ::stat(o.rejects.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return tool_error(o.rejects + " is a directory; --rejects names a file"), false;
  bool clash = o.rejects == database || (exists && same_file(database, st));
  for (const auto &f : o.files) clash = clash || f == o.rejects || (exists && same_file(f, st));
  if (clash) tool_error("--rejects " + shown(o.rejects) + " is the data file or an input file; name another file");
  return !clash;
}

bool open_rejects(const import_opts &o) {
  std::string tmpl = o.rejects + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back(0);
  int fd = ::mkstemp(name.data());
  if (fd < 0) return tool_error(shown(o.rejects) + ": " + std::strerror(errno) + "; nothing was imported"), false;
  r.rejects_tmp = name.data();
  r.rejects = ::fdopen(fd, "wb");
  return r.rejects != nullptr;
}

// The rejects file in its place; false when it could not be written whole.
bool place_rejects(const import_opts &o) {
  if (!r.rejects) return true;
  bool ok = !r.write_failed && std::fflush(r.rejects) == 0 && ::fsync(fileno(r.rejects)) == 0;
  ok = std::fclose(r.rejects) == 0 && ok;
  r.rejects = nullptr;
  ok = ok && ::rename(r.rejects_tmp.c_str(), o.rejects.c_str()) == 0;
  if (!ok) {
    tool_error(shown(o.rejects) + ": " + std::strerror(errno ? errno : EIO) + "; the refused records are listed above");
    ::unlink(r.rejects_tmp.c_str());
  }
  r.rejects_tmp.clear();
  return ok;
}

// The files of one argument: a directory gives its .vcf files in name order.
bool expand(const import_opts &o, const std::string &arg, std::vector<std::string> &files) {
  struct stat st;
  if (arg == "-" || ::stat(arg.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return files.push_back(arg), true;
  if (o.format != "vcard") return tool_error(shown(arg) + " is a directory; only --format vcard reads one"), false;
  DIR *d = ::opendir(arg.c_str());
  if (!d) return tool_error(shown(arg) + ": " + std::strerror(errno)), false;
  std::vector<std::string> names;
  while (dirent *e = ::readdir(d)) {
    std::string n = e->d_name;
    if (!vcf_name(n)) continue;
    std::string path = arg + "/" + n;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(path);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  if (names.empty()) note(shown(arg) + ": no .vcf files in this directory");
  files.insert(files.end(), names.begin(), names.end());
  return true;
}

// Reads every input; false when one cannot be read (the message is given).
bool read_all(const import_opts &o) {
  sink s;
  s.keep = keep, s.refuse = refuse, s.note = note;
  s.header = [](const std::string &raw) { r.header = raw, r.header_done = false; };
  std::vector<std::string> files;
  for (const auto &a : o.files)
    if (!expand(o, a, files)) return false;
  auto in = std::make_unique<in_file>();
  for (const auto &f : files) {
    std::string error;
    if (!in_open(*in, f, error)) return tool_error(error + "; nothing was imported"), false;
    r.header.clear();
    bool ok = o.format == "vcard" ? vcard_read(*in, o.read, s) : csv_read(*in, o.read, s);
    in_close(*in);
    if (!ok) return tool_error(in->error + "; nothing was imported"), false;
  }
  return true;
}

void show_report(const import_opts &o) {
  if (r.report) {
    std::rewind(r.report);
    char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, r.report)) > 0) std::fwrite(block, 1, n, stdout);
  }
  std::string dry = o.dry_run ? "dry run: " : "";
  std::printf("%s%ld added, %ld replaced, %ld kept, %ld refused\n", dry.c_str(), r.added, r.replaced, r.kept, r.refused);
  if (r.refused && !o.rejects.empty())
    std::printf("%s%ld refused record(s) %s %s\n", dry.c_str(), r.refused, o.dry_run ? "would be written to" : "written to",
                shown(o.rejects).c_str());
  if (o.dry_run) std::printf("dry run: %s was not changed\n", database);
}

int import_body(const import_opts &o) {
  if (!o.rejects.empty() && !rejects_name_ok(o)) return IMPORT_FAILED;
  if (!data_open_for_import()) return IMPORT_FAILED;
  r.report = std::tmpfile();
  if (!r.report) return tool_error(std::string("a temporary file: ") + std::strerror(errno)), IMPORT_FAILED;
  if (!o.rejects.empty() && !o.dry_run && !open_rejects(o)) return IMPORT_FAILED;
  if (!read_all(o)) return drop_rejects(), IMPORT_FAILED;
  merge_incoming();
  if (o.strict && r.refused) {
    bool placed = place_rejects(o);
    tool_error(std::to_string(r.refused) + " record(s) refused; with --strict nothing was imported and " + database +
               " was not changed" + (placed && !o.rejects.empty() && !o.dry_run ? " (the refused ones are in " + shown(o.rejects) + ")" : ""));
    return IMPORT_FAILED;
  }
  if (!o.dry_run && r.added + r.replaced > 0 && !data_save()) return drop_rejects(), IMPORT_FAILED;
  place_rejects(o);
  show_report(o);
  return r.refused ? IMPORT_PARTIAL : 0;
}

}  // namespace

int run_import(const import_opts &o) {
  r = run();
  try {
    return import_body(o);
  } catch (const std::bad_alloc &) {
    drop_rejects();
    tool_error(std::string("out of memory; nothing was imported and ") + database + " was not changed");
    return IMPORT_FAILED;
  }
}

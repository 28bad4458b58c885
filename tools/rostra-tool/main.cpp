// rostra-tool: the command line, its checks and the three commands (export, import,
// query) over the data file. Formats, the store and the data file live in their own files.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos.h"
#include "tool.h"

#ifndef ROSTRA_VERSION
#define ROSTRA_VERSION "0"
#endif

static const char usage_text[] =
    "Usage: rostra-tool export --format vcard|csv [DATAFILE]\n"
    "       rostra-tool import --format vcard|csv [--replace] [--dry-run] [--data DATAFILE] FILE...\n"
    "       rostra-tool query [--header] TEXT [DATAFILE]\n"
    "       rostra-tool query [--header] --phone NUMBER [DATAFILE]\n"
    "       rostra-tool --help | --version\n"
    "\n"
    "export   writes every record to standard output as vCard 4.0 or CSV.\n"
    "import   adds the records of FILE... (\"-\": standard input) in name order; a name\n"
    "         already in the data file is kept, or replaced with --replace. Nothing is\n"
    "         saved when any value does not fit its field; --dry-run saves nothing.\n"
    "query    prints the records whose names contain TEXT (case ignored), or whose phone\n"
    "         number has the digits of NUMBER, one a line, fields separated by tabs.\n"
    "\n"
    "DATAFILE is the programs' data file, rostra.dbf when not given (at most 40 characters).\n"
    "Exit codes: 0 done, 1 nothing matched, 2 wrong usage, 3 a file could not be used.\n";

// The command line, once read.
struct options {
  std::string command, format, data, phone;
  bool replace = false, dry_run = false, header = false, has_phone = false, has_data = false;
  std::vector<std::string> args;
};

static int usage_error(const std::string &text) {
  tool_error(text);
  std::fputs("Try 'rostra-tool --help'.\n", stderr);
  return EXIT_USAGE;
}

// An option's value: "--name=value" or the next argument. False when there is none.
static bool value_of(int argc, char *argv[], int &i, const char *name, std::string &out) {
  std::size_t n = std::strlen(name);
  if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') {
    out = argv[i] + n + 1;
    return true;
  }
  if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc) return false;
  out = argv[++i];
  return true;
}

static bool is_option(const char *arg, const char *name) {
  std::size_t n = std::strlen(name);
  return std::strncmp(arg, name, n) == 0 && (arg[n] == 0 || arg[n] == '=');
}

// Reads the arguments after the command; returns 0, or the exit code of a usage error.
static int read_options(int argc, char *argv[], options &o) {
  bool only_args = false;
  for (int i = 2; i < argc; ++i) {
    const char *a = argv[i];
    if (only_args || a[0] != '-' || !std::strcmp(a, "-")) {
      o.args.push_back(a);
    } else if (!std::strcmp(a, "--")) {
      only_args = true;
    } else if (!std::strcmp(a, "--replace")) {
      o.replace = true;
    } else if (!std::strcmp(a, "--dry-run")) {
      o.dry_run = true;
    } else if (!std::strcmp(a, "--header")) {
      o.header = true;
    } else if (is_option(a, "--format")) {
      if (!value_of(argc, argv, i, "--format", o.format)) return usage_error("--format needs vcard or csv");
    } else if (is_option(a, "--data")) {
      if (!value_of(argc, argv, i, "--data", o.data)) return usage_error("--data needs a file name");
      o.has_data = true;
    } else if (is_option(a, "--phone")) {
      if (!value_of(argc, argv, i, "--phone", o.phone)) return usage_error("--phone needs a number");
      o.has_phone = true;
    } else {
      return usage_error(std::string("unknown option ") + a);
    }
  }
  return 0;
}

// The data file name into the store's database, under the programs' 40-character limit.
static int set_database(const options &o, const std::string *positional) {
  if (o.has_data && positional) return usage_error("the data file is given twice");
  std::string name = o.has_data ? o.data : positional ? *positional : std::string("rostra.dbf");
  if (name.empty()) return usage_error("the data file name is empty");
  if (name.size() > 40) return usage_error("data file name longer than 40 characters");
  std::strcpy(database, name.c_str());
  return 0;
}

static int check_format(const options &o) {
  if (o.format.empty()) return usage_error(o.command + " needs --format vcard or --format csv");
  if (o.format != "vcard" && o.format != "csv") return usage_error("unknown format " + o.format + " (vcard or csv)");
  return 0;
}

// Standard output could not take it all (a full disk, a closed pipe): that is a failure.
static int output_done() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  tool_error(std::string("writing standard output: ") + std::strerror(errno));
  return EXIT_DATA;
}

static int do_export(const options &o) {
  if (int r = check_format(o)) return r;
  if (o.args.size() > 1) return usage_error("export takes one data file");
  if (int r = set_database(o, o.args.empty() ? nullptr : &o.args[0])) return r;
  if (!data_load(false, true)) return EXIT_DATA;
  bool vcard = o.format == "vcard";
  if (!vcard) std::fputs(csv_header().c_str(), stdout);
  long number = 0;
  for (addrrec *p = HEAD; p; p = p->next) {
    ++number;
    bool odd = false;
    for (int k = 0; k < 8; ++k) get_field(p->lname, k, &odd);
    if (odd)
      tool_error(std::string(database) + " record " + std::to_string(number) +
                 ": characters outside 20h-7Eh written as the program shows them; an import refuses them");
    std::string s = vcard ? vcard_card(p->lname) : csv_row(p->lname);
    std::fwrite(s.data(), 1, s.size(), stdout);
  }
  return output_done();
}

static int do_query(const options &o) {
  std::size_t text_args = o.has_phone ? 0 : 1;
  if (o.args.size() < text_args) return usage_error("query needs TEXT or --phone NUMBER");
  if (o.args.size() > text_args + 1) return usage_error("query takes one TEXT and one data file");
  std::string digits = digits_of(o.phone);
  if (o.has_phone && digits.empty()) return usage_error("--phone " + o.phone + " has no digits");
  if (int r = set_database(o, o.args.size() > text_args ? &o.args.back() : nullptr)) return r;
  if (!data_load(false, true)) return EXIT_DATA;
  if (o.header) std::fputs(query_header().c_str(), stdout);
  int found = 0;
  for (addrrec *p = HEAD; p; p = p->next) {
    if (o.has_phone ? !phone_matches(p->lname, digits) : !name_matches(p->lname, o.args[0])) continue;
    ++found;
    std::fputs(query_line(p->lname).c_str(), stdout);
  }
  if (int r = output_done()) return r;
  return found ? 0 : EXIT_MATCH_NONE;
}

// Reads every input file first; any error leaves the data file alone.
static int do_import(const options &o) {
  if (int r = check_format(o)) return r;
  if (o.args.empty()) return usage_error("import needs at least one FILE");
  if (int r = set_database(o, nullptr)) return r;
  std::vector<entry> entries;
  problems pr;
  for (const auto &file : o.args) {
    std::vector<in_line> lines;
    std::string error;
    if (!read_lines(file, lines, error)) {
      pr.errors.push_back(error);
      continue;
    }
    if (o.format == "vcard") vcard_read(file, lines, entries, pr);
    else csv_read(file, lines, entries, pr);
  }
  for (const auto &n : pr.notes) std::fprintf(stderr, "rostra-tool: note: %s\n", n.c_str());
  if (!pr.errors.empty()) {
    const std::size_t shown = 50;
    for (std::size_t i = 0; i < pr.errors.size() && i < shown; ++i) tool_error(pr.errors[i]);
    if (pr.errors.size() > shown) tool_error("... and " + std::to_string(pr.errors.size() - shown) + " more");
    tool_error(std::to_string(pr.errors.size()) + " problem(s) in the input; nothing was imported and " +
               database + " was not changed");
    return EXIT_DATA;
  }
  replace_sw = o.replace ? 1 : 0;
  if (!data_load(true, false)) return EXIT_DATA;
  int r = data_import(entries, o.dry_run);
  if (int out = output_done()) return r ? r : out;
  return r;
}

int main(int argc, char *argv[]) {
  if (argc < 2) return usage_error("no command given");
  std::string first = argv[1];
  if (first == "--help" || first == "-h") return std::fputs(usage_text, stdout), output_done();
  if (first == "--version") return std::puts("rostra-tool " ROSTRA_VERSION), output_done();
  for (int i = 1; i < argc && std::strcmp(argv[i], "--"); ++i)
    if (!std::strcmp(argv[i], "--help")) return std::fputs(usage_text, stdout), output_done();
  options o;
  o.command = first;
  if (int r = read_options(argc, argv, o)) return r;
  pc::harderr(handler);
  if (first == "export") return do_export(o);
  if (first == "import") return do_import(o);
  if (first == "query") return do_query(o);
  return usage_error("unknown command " + first);
}

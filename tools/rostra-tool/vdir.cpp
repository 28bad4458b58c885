// Export into a vdir: one .vcf file for each record, named after its UID, the layout that
// khard and vdirsyncer read. Exporting again updates the directory: a changed card is
// rewritten (in one step, a new file put in the old one's place), an unchanged one left as
// it is, and a card whose record is gone removed. Only files whose UID the tool itself made
// are ever rewritten or removed; any other file in the directory is left alone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "tool.h"

namespace {

// The UID of a card file, "" when it has none (the first UID property, unfolded).
std::string uid_of(const std::string &path) {
  auto in = std::make_unique<in_file>();
  std::string error, uid;
  if (!in_open(*in, path, error)) return "";
  in_line l;
  bool in_uid = false;
  while (in_next(*in, l)) {
    if (in_uid && !l.text.empty() && (l.text[0] == ' ' || l.text[0] == '\t')) {
      uid += l.text.substr(1);
      continue;
    }
    if (in_uid) break;
    std::size_t colon = l.text.find(':');
    std::string name = upper(l.text.substr(0, std::min(colon, l.text.find(';'))));
    if (name.find('.') != std::string::npos) name.erase(0, name.rfind('.') + 1);
    if (colon != std::string::npos && trim(name) == "UID") uid = l.text.substr(colon + 1), in_uid = true;
  }
  in_close(*in);
  return trim(uid);
}

// The cards of this tool in dir: their UUID and file name.
bool own_cards(const std::string &dir, std::map<std::string, std::string> &cards) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return tool_error(shown(dir) + ": " + std::strerror(errno)), false;
  while (dirent *e = ::readdir(d)) {
    std::string n = e->d_name;
    if (!vcf_name(n)) continue;
    struct stat st;
    std::string path = dir + "/" + n;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string uuid = own_uuid(uid_of(path));
    if (!uuid.empty() && !cards.count(uuid)) cards[uuid] = n;
  }
  ::closedir(d);
  return true;
}

bool same_content(const std::string &path, const std::string &text) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_size != off_t(text.size())) return false;
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string s(text.size(), '\0');
  bool same = std::fread(&s[0], 1, s.size(), f) == s.size() && s == text;
  std::fclose(f);
  return same;
}

// All of text, through short writes and interruptions; errno tells a failure.
bool write_whole(int fd, const std::string &text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// The card into dir/name: a new file beside it, then in its place.
bool write_card(const std::string &dir, const std::string &name, const std::string &text) {
  std::string tmpl = dir + "/." + name + ".XXXXXX";
  std::vector<char> tmp(tmpl.begin(), tmpl.end());
  tmp.push_back(0);
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return tool_error(shown(dir) + ": " + std::strerror(errno)), false;
  bool ok = write_whole(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(tmp.data(), (dir + "/" + name).c_str()) == 0;
  if (!ok) {
    tool_error(shown(dir + "/" + name) + ": " + std::strerror(errno ? errno : EIO));
    ::unlink(tmp.data());
  }
  return ok;
}

}  // namespace

// A directory made with the ones above it that are missing, as mkdir -p makes them.
static bool make_dirs(const std::string &dir) {
  for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    std::string part = dir.substr(0, at);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (at == std::string::npos) return true;
  }
}

int vdir_export(const std::string &dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT && !make_dirs(dir))
    return tool_error(shown(dir) + ": " + std::strerror(errno)), EXIT_DATA;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return tool_error(shown(dir) + " is not a directory"), EXIT_DATA;
  std::map<std::string, std::string> cards;
  if (!own_cards(dir, cards)) return EXIT_DATA;
  std::map<std::string, long> places;  // records of each key (case ignored) so far
  std::set<std::string> current;
  long written = 0, unchanged = 0, removed = 0;
  bool failed = false;
  for (addrrec *p = HEAD; p; p = p->next) {
    std::string key = upper(std::string(p->lname, KEYLEN));
    std::string uid = record_uid(p->lname, places[key]++), uuid = own_uuid(uid);
    if (!current.insert(uuid).second) {
      tool_error(std::string("two records give the UID ") + uid + "; the second is not written");
      failed = true;
      continue;
    }
    std::string name = cards.count(uuid) ? cards[uuid] : uuid + ".vcf", path = dir + "/" + name;
    std::string text = vcard_card(p->lname, uid);
    if (!cards.count(uuid) && ::lstat(path.c_str(), &st) == 0) {
      tool_error(shown(path) + " is not a card this tool made; it is left alone and " + name_of(p->lname) +
                 " is not written");
      failed = true;
    } else if (same_content(path, text)) {
      ++unchanged;
    } else if (write_card(dir, name, text)) {
      ++written;
    } else {
      failed = true;
    }
  }
  for (const auto &c : cards) {
    if (current.count(c.first)) continue;
    if (::unlink((dir + "/" + c.second).c_str()) == 0) ++removed;
    else tool_error(shown(dir + "/" + c.second) + ": " + std::strerror(errno)), failed = true;
  }
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) ::fsync(fd), ::close(fd);
  std::printf("%ld written, %ld unchanged, %ld removed in %s\n", written, unchanged, removed, shown(dir).c_str());
  return failed ? EXIT_DATA : 0;
}

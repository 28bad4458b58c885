// rostra-tool: the command line, its checks and the commands (export, import, query, sync)
// over the data file, each given to its room: book/ (the data file), export/, import/, sync/.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "book/book.h"
#include "cards/cards.h"
#include "core/core.h"
#include "csv/csv.h"
#include "export/export.h"
#include "import/import.h"
#include "sync/sync.h"

#ifndef ROSTRA_VERSION
#define ROSTRA_VERSION "0"
#endif

static const char usage_text[] =
    "Usage: rostra-tool export --format vcard|csv [DATAFILE]\n"
    "       rostra-tool export --format vdir DIR [DATAFILE]\n"
    "       rostra-tool import --format vcard|csv [--replace] [--dry-run] [--strict]\n"
    "                   [--rejects FILE] [--encoding NAME] [--delimiter C]\n"
    "                   [--columns LIST] [--data DATAFILE] FILE...\n"
    "       rostra-tool sync [--prefer book|cards] [--rejects FILE] DIR [DATAFILE]\n"
    "       rostra-tool query [--header] TEXT [DATAFILE]\n"
    "       rostra-tool query [--header] --phone NUMBER [DATAFILE]\n"
    "       rostra-tool --help | --version\n"
    "\n"
    "export   writes every record to standard output as vCard 4.0 or CSV, or one card\n"
    "         a file into DIR (for khard and vdirsyncer; exporting again updates it).\n"
    "import   adds the records of FILE... (\"-\": standard input; a directory: its .vcf\n"
    "         files) in name order; a name already in the data file is kept, or replaced\n"
    "         with --replace. vCard 2.1, 3.0 and 4.0 and the CSV of this tool, Google\n"
    "         Contacts and Outlook are read. A card or row that cannot be stored is refused\n"
    "         and named, the rest comes in; --rejects writes the refused ones to FILE as\n"
    "         they were, --strict imports nothing when any is refused, --dry-run saves\n"
    "         nothing. --encoding names a file's code page when it is not UTF-8: cp1250\n"
    "         to cp1258, iso-8859-1 to iso-8859-16 (latin1 to latin10), mac-roman, koi8-r.\n"
    "         --columns says what a CSV file's columns hold, by the header's\n"
    "         names ('Nom=last,Pr\xC3\xA9nom=first,Mobile=phone') or, for a file without a\n"
    "         header, in turn (last,first,,company,phone; an empty one is left out).\n"
    "sync     makes the data file and the vdir DIR agree, both ways: what changed on\n"
    "         one side goes to the other, a conflict is named (--prefer settles it), what\n"
    "         is deleted on one side goes on the other and is kept where the report says.\n"
    "query    prints the records whose names contain TEXT (case ignored), or whose phone\n"
    "         number has the digits of NUMBER, one a line, fields separated by tabs.\n"
    "\n"
    "DATAFILE is the programs' data file, rostra.dbf when not given (at most 40 characters).\n"
    "Exit codes of export and query: 0 done, 1 nothing matched, 2 wrong usage, 3 a file\n"
    "could not be used. Of import: 0 everything came in, 2 some records were refused,\n"
    "1 nothing could be done. Of sync: 0 done, 2 done but something needs you (a conflict,\n"
    "a card refused anew, a held card; the rest was synced, fit to upload), 1 failed.\n";

// The command line, once read.
struct options {
  std::string command, format, data, phone, rejects, encoding_name, delimiter, prefer, columns;
  bool replace = false, dry_run = false, header = false, has_phone = false, has_data = false, strict = false;
  bool has_encoding = false, has_delimiter = false, has_columns = false;
  std::vector<std::string> args;
};

static std::string command_now;  // the command being read, for its usage exit code

static int usage_error(const std::string &text) {
  tool_error(text);
  std::fputs("Try 'rostra-tool --help'.\n", stderr);
  return command_now == "import" || command_now == "sync" ? IMPORT_FAILED : EXIT_USAGE;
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
  struct valued { const char *name, *needs; std::string *value; bool *given; };
  const valued valued_options[] = {
      {"--format", "--format needs vcard, csv or vdir", &o.format, nullptr},
      {"--data", "--data needs a file name", &o.data, &o.has_data},
      {"--phone", "--phone needs a number", &o.phone, &o.has_phone},
      {"--rejects", "--rejects needs a file name", &o.rejects, nullptr},
      {"--encoding", "--encoding needs a code page, such as cp1250", &o.encoding_name, &o.has_encoding},
      {"--delimiter", "--delimiter needs one character", &o.delimiter, &o.has_delimiter},
      {"--prefer", "--prefer needs book or cards", &o.prefer, nullptr},
      {"--columns", "--columns needs what the columns hold, such as last,first,,phone", &o.columns, &o.has_columns},
  };
  for (int i = 2; i < argc; ++i) {
    const char *a = argv[i];
    const valued *v = nullptr;
    for (const auto &opt : valued_options)
      if (is_option(a, opt.name)) v = &opt;
    if (only_args || a[0] != '-' || !std::strcmp(a, "-")) {
      o.args.push_back(a);
    } else if (!std::strcmp(a, "--")) {
      only_args = true;
    } else if (!std::strcmp(a, "--replace")) {
      o.replace = true;
    } else if (!std::strcmp(a, "--dry-run")) {
      o.dry_run = true;
    } else if (!std::strcmp(a, "--strict")) {
      o.strict = true;
    } else if (!std::strcmp(a, "--header")) {
      o.header = true;
    } else if (v) {
      if (!value_of(argc, argv, i, v->name, *v->value) || v->value->empty()) return usage_error(v->needs);
      if (v->given) *v->given = true;
    } else {
      return usage_error("unknown option " + shown(a));
    }
  }
  return 0;
}

// The data file's name for the book, under the programs' 40-character limit.
static int set_database(const options &o, const std::string *positional) {
  if (o.has_data && positional) return usage_error("the data file is given twice");
  std::string name = o.has_data ? o.data : positional ? *positional : std::string("rostra.dbf");
  if (name.empty()) return usage_error("the data file name is empty");
  if (name.size() > 40) return usage_error("data file name longer than 40 characters");
  book_set_name(name);
  return 0;
}

static int check_format(const options &o, bool vdir_too) {
  const char *which = vdir_too ? "vcard, csv or vdir" : "vcard or csv";
  if (o.format.empty()) return usage_error(o.command + " needs --format " + which);
  if (o.format != "vcard" && o.format != "csv" && !(vdir_too && o.format == "vdir"))
    return usage_error("unknown format " + shown(o.format) + " (" + which + ")");
  return 0;
}

// Standard output could not take it all (a full disk, a closed pipe): that is a failure.
static int output_done(int code) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
  tool_error(std::string("writing standard output: ") + std::strerror(errno));
  return code ? code : EXIT_DATA;
}

static int do_export(const options &o) {
  if (int r = check_format(o, true)) return r;
  bool vdir = o.format == "vdir";
  std::size_t dirs = vdir ? 1 : 0;
  if (o.args.size() < dirs) return usage_error("export --format vdir needs a directory");
  if (o.args.size() > dirs + 1) return usage_error("export takes one data file");
  if (int r = set_database(o, o.args.size() > dirs ? &o.args.back() : nullptr)) return r;
  if (!vdir) return output_done(export_stream(o.format == "vcard"));
  book_outcome loaded = book_load(false, true);
  if (!loaded.ok) return tool_error(loaded.why), EXIT_DATA;
  long number = 0;
  for (const char *rec = book_first(); rec; rec = book_next(rec)) {
    ++number;
    bool odd = false;
    for (int k = 0; k < NFIELDS; ++k) get_field(rec, k, &odd);
    if (odd)
      tool_error(std::string(book_name()) + " record " + std::to_string(number) +
                 ": control codes written as the program shows them; an import refuses them");
  }
  return output_done(vdir_export(o.args[0]));
}

static int do_query(const options &o) {
  std::size_t text_args = o.has_phone ? 0 : 1;
  if (o.args.size() < text_args) return usage_error("query needs TEXT or --phone NUMBER");
  if (o.args.size() > text_args + 1) return usage_error("query takes one TEXT and one data file");
  std::string digits = digits_of(o.phone);
  if (o.has_phone && digits.empty()) return usage_error("--phone " + shown(o.phone) + " has no digits");
  if (int r = set_database(o, o.args.size() > text_args ? &o.args.back() : nullptr)) return r;
  return output_done(query_stream(o.has_phone, o.has_phone ? digits : o.args[0], o.header));
}

static int do_import(const options &o) {
  if (int r = check_format(o, false)) return r;
  if (o.args.empty()) return usage_error("import needs at least one FILE");
  if (int r = set_database(o, nullptr)) return r;
  import_opts io;
  io.files = o.args, io.format = o.format, io.rejects = o.rejects;
  io.dry_run = o.dry_run, io.strict = o.strict;
  if (o.has_encoding && !encoding_named(o.encoding_name, io.read.enc))
    return usage_error("unknown encoding " + shown(o.encoding_name) + " (" + encoding_list + ")");
  if (const std::string why = encoding_unready(io.read.enc); !why.empty()) return tool_error(why), IMPORT_FAILED;
  if (o.has_delimiter) {
    if (o.format != "csv") return usage_error("--delimiter is for --format csv");
    if (o.delimiter.size() != 1 || o.delimiter == "\"" || o.delimiter == "\n" || o.delimiter == "\r")
      return usage_error("--delimiter needs one character, such as ';'");
    io.read.delim = o.delimiter[0];
  }
  if (o.has_columns) {
    if (o.format != "csv") return usage_error("--columns is for --format csv");
    csv_columns given;
    std::string error;
    if (!csv_parse_columns(o.columns, given, error)) return usage_error(error);
    io.read.columns = o.columns;
  }
  hk.replace_sw = o.replace ? 1 : 0;
  return output_done(run_import(io));
}

static int do_sync(const options &o) {
  if (o.args.empty()) return usage_error("sync needs a directory");
  if (o.args.size() > 2) return usage_error("sync takes one directory and one data file");
  if (int r = set_database(o, o.args.size() > 1 ? &o.args[1] : nullptr)) return r;
  sync_opts so;
  so.dir = o.args[0], so.rejects = o.rejects;
  if (o.prefer == "book") so.side = prefer::book;
  else if (o.prefer == "cards") so.side = prefer::cards;
  else if (!o.prefer.empty()) return usage_error("--prefer needs book or cards, not " + shown(o.prefer));
  return output_done(run_sync(so));
}

static int run(int argc, char *argv[]) {
  if (argc < 2) return usage_error("no command given");
  std::string first = argv[1];
  if (first == "--help" || first == "-h") return std::fputs(usage_text, stdout), output_done(0);
  if (first == "--version") return std::puts("rostra-tool " ROSTRA_VERSION), output_done(0);
  for (int i = 1; i < argc && std::strcmp(argv[i], "--"); ++i)
    if (!std::strcmp(argv[i], "--help")) return std::fputs(usage_text, stdout), output_done(0);
  options o;
  o.command = command_now = first;
  if (int r = read_options(argc, argv, o)) return r;
  pc::fretry(tool_retries);
  cardset_kill_hook_from_env();
  if (first == "export") return do_export(o);
  if (first == "import") return do_import(o);
  if (first == "query") return do_query(o);
  if (first == "sync") return do_sync(o);
  return usage_error("unknown command " + shown(first));
}

// Running out of memory ends the tool with a message; nothing has been written by then
// (an import saves only after everything was read, and it catches this itself).
int main(int argc, char *argv[]) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    tool_error("out of memory");
    return command_now == "import" ? IMPORT_FAILED : EXIT_DATA;
  }
}

// sealcad's help: the whole-program text and one text per subcommand, built from one table so
// the two cannot say different things.
#include <string>

#include "tools/sealcad/command_line.h"

namespace {

// One row per subcommand, matched to its SubcommandSyntax by name. Rows are listed in this order
// in the full help.
struct CommandHelp {
  const char* name;
  // What the command does, one sentence a line or several lines (no indentation).
  const char* summary;
  // Its options, one "  --option VALUE   meaning" block each (empty when it has none).
  const char* options;
};

// Each summary starts with a lower-case word, which subcommandHelp capitalises. Each summary ends
// with '\n', so indented adds no blank line after it. Rows with an empty options string print no
// Options section.
const CommandHelp kCommandHelp[] = {
    {"sign",
     "stamps a seal on the drawing and saves it (to OUT when -o is given);\n"
     "when the time-stamp server cannot be reached, --if-no-time-stamp says\n"
     "whether to seal without a time stamp (continue) or not at all (cancel);\n"
     "without it a person at the terminal is asked, otherwise it cancels;\n"
     "on a terminal the signing dialog is shown, with the PIN typed in it,\n"
     "unless --cert, --layers and a PIN source answer all of it\n",
     "  -o, --output OUT      save the signed drawing as OUT and leave DRAWING untouched;\n"
     "                        without it DRAWING itself is saved\n"
     "  --cert N              sign with certificate N of the key device, counted from 0 as\n"
     "                        sealcad keys lists them\n"
     "  --pin-file F          read the PIN from the first line of F\n"
     "  --pin-stdin           read the PIN from the first line of standard input\n"
     "  --layers A:B:...      protect exactly these layers, names separated by ':' (a name\n"
     "                        matches regardless of ASCII case); without it every layer\n"
     "  --at X,Y              the first corner of the seal picture, in drawing units\n"
     "  --corner X,Y          the opposite corner; the two may be given in any order (any drag\n"
     "                        direction), the picture fills the rectangle between them\n"
     "  --if-no-time-stamp continue|cancel\n"
     "                        seal without a time stamp, or not at all, when the time-stamp\n"
     "                        server fails\n"},
    {"verify",
     "checks every seal of the drawings; --json prints one JSON document\n"
     "(docs/verify-report.md), --jsonl one drawing's JSON object a line, each\n"
     "written as soon as it and the drawings before it are verified. A folder\n"
     "stands for the files below it whose names end in .dxf (any case; links\n"
     "are followed only inside the folder); results come in the order given,\n"
     "a folder's files sorted by path. Several drawings are verified at once in\n"
     "worker processes; on a terminal standard error shows the progress.\n"
     "A seal is valid when its protected content is intact and its signer's\n"
     "certificate chains to a trust anchor: --trust names a CA certificate file\n"
     "or a folder of them (repeatable; also $SEALCAD_TRUST, one path a line, and\n"
     "[TRUST] AnchorPath in the module profile)\n",
     "  --json                one JSON document instead of the text report\n"
     "  --jsonl               one JSON object a drawing, a line each, as they are verified\n"
     "  --jobs N              verify up to N drawings at once (1 to 1024; default: one per\n"
     "                        processor)\n"
     "  --trust FILE|DIR      a CA certificate file, or a folder of them, whose certificates\n"
     "                        are trusted signers' anchors (repeatable)\n"},
    {"report",
     "verifies the drawing as verify does and writes a report to look at: the\n"
     "drawing with each seal's place, its protected layers and the entities\n"
     "changed since signing marked, and each seal's verdicts; an HTML page (one\n"
     "file that needs nothing else to open) or a PDF file, by REPORT's extension\n"
     "(docs/report.md). The exit status is verify's\n",
     "  -o, --output REPORT   the report to write: REPORT.html or REPORT.pdf (required)\n"
     "  --trust FILE|DIR      a CA certificate file, or a folder of them, whose certificates\n"
     "                        are trusted signers' anchors (repeatable)\n"},
    {"revoke", "removes the seal stored as SIGN_DICTn (holder of its certificate only)\n",
     "  -o, --output OUT      save the drawing as OUT and leave DRAWING untouched\n"
     "  --pin-file F          read the PIN from the first line of F\n"
     "  --pin-stdin           read the PIN from the first line of standard input\n"},
    {"about", "shows the module's about dialog\n", ""},
    {"keys", "lists the certificates on the key device\n",
     "  --json                one JSON document: {\"slots\": [...]} with the members ukeytool\n"
     "                        list --json uses\n"},
    {"seals",
     "lists the seals of a drawing without verifying them: slot, seal name,\n"
     "signer's subject, the signing time the record claims, protected layers,\n"
     "record format version\n",
     "  --export DIR          also write each seal's picture (SIGN_DICTn.png) and the\n"
     "                        certificate its record names (SIGN_DICTn.pem) into DIR\n"
     "  --force               replace files of those names already in DIR\n"},
    {"shell",
     "a host command line: the module's commands by global or local name and the\n"
     "host's own NEW, OPEN, QSAVE, SAVE [NAME], SAVEAS NAME, CLOSE, LIST [VERBOSE],\n"
     "HELP [ALL] and QUIT. Only QSAVE, SAVE and SAVEAS write a drawing; CLOSE and\n"
     "QUIT ask about unsaved changes at a terminal and keep the file as it is in a\n"
     "script. At a terminal: line editing, history, Tab completes command names,\n"
     "? lists what a prompt takes, Escape then Enter cancels; the module's dialogs\n"
     "are shown. When standard input is not a terminal it is a script: one\n"
     "command (with its answers) a line; SAVE and SAVEAS take the file name from\n"
     "their own line. A dialog the script opens takes the lines that follow, one\n"
     "action each, until it closes (docs/dialogs.md):\n"
     "  LABEL | NAME             press the button or box showing LABEL (确定)\n"
     "                           or named NAME (click NAME does the same)\n"
     "  LABEL N [N...]           pick entry N of the list captioned LABEL,\n"
     "                           or mark rows N... (证书 2, 保护图层 3 4)\n"
     "  select NAME N            choose entry or row N (from 1) of a list\n"
     "  pin TEXT                 type into the PIN field\n"
     "  type NAME TEXT           type into an edit field (\"type NAME\" alone:\n"
     "                           the text is the next line)\n"
     "  toggle N [LIST]          tick or clear row N of a list\n"
     "  key enter|escape|N, enter, esc\n"
     "                           press a key\n"
     "an empty line shows the dialog again; the end of the input presses Escape.\n"
     "A question with OK and Cancel takes one line (ok, y, yes, an empty line:\n"
     "OK). The exit status follows the last GLOBAL_SIGNCHECK as verify's does,\n"
     "made more severe by a drawing that could not be read or saved.\n"
     "Host texts are in Chinese when LC_ALL, LC_MESSAGES or LANG names a zh_*\n"
     "locale, else in English.\n",
     ""},
};

// A linear search by exact name; null for a name with no row.
const CommandHelp* findHelp(const std::string& name) {
  for (const CommandHelp& h : kCommandHelp)
    if (name == h.name) return &h;
  return nullptr;
}

// Each line of `text` with `indent` before it.
std::string indented(const std::string& text, const std::string& indent) {
  // Each segment up to a '\n' becomes indent + segment + "\n": "a\nb\n" gives two indented lines
  // with no empty line after them, and text without a final newline still gets one. Empty text
  // gives an empty string.
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    out += indent + text.substr(start, stop - start) + "\n";
    // Jumping past the newline ends the loop exactly at the text's end when the text ends with
    // '\n'.
    start = stop + 1;
  }
  return out;
}

// Shared by the full help and every command's help, so both list the same global options.
const char kGlobalOptionsHelp[] =
    "Global options:\n"
    "  --ukey DIR      the key device folder (default $SEALCAD_UKEY, else the user's\n"
    "                  VEMOData/UKey folder)\n"
    "  --pkcs11-module PATH  use the PKCS#11 token of this module as the key device\n"
    "                  instead of the folder (default $SEALCAD_PKCS11_MODULE, else the\n"
    "                  module profile's [UKEY] Pkcs11Module)\n"
    "  --token LABEL   the token to use when the module shows several\n"
    "  --module PATH   the module to load (default ../lib/sealcad/ArxVemoCad.arx beside\n"
    "                  this program)\n"
    "  --no-module     run without loading any module\n"
    "  --help, -h      this text; after a command, that command's help\n"
    "  --version       the program's version\n";

// The order in the heading is the same as the ranks in exit_status.cpp.
const char kExitStatusHelp[] =
    "Exit status (with several drawings the most severe wins, in the order 64, 4, 3, 1, 5, 2, 0):\n"
    "  0   success (verify: at least one seal, all valid)\n"
    "  1   a seal is broken (content changed, layer missing, signature refused, record\n"
    "      unreadable), or the command ended with an alert, a refusal or a cancel\n"
    "  2   verify found no seal\n"
    "  3   a drawing cannot be read (missing, malformed, unsupported)\n"
    "  4   a drawing cannot be written (the file on disk is unchanged)\n"
    "  5   verify: every seal is intact, but some signer is not trusted\n"
    "  64  usage error\n";

}  // namespace

std::string helpText() {
  std::string text =
      "Usage: sealcad [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
      "\n"
      "A CAD host for electronic seals: opens DXF drawings, loads the seal module and runs its\n"
      "commands.\n"
      "\n"
      "Commands:\n";
  // Usage lines come from the parser's own syntax table, so they show exactly the synopses the
  // argument-count errors quote.
  for (const SubcommandSyntax& s : subcommandSyntaxes()) text += std::string("  sealcad ") + s.synopsis + "\n";
  text += "\n";
  for (const CommandHelp& h : kCommandHelp) {
    // Every summary line is indented to column 11.
    std::string body = indented(h.summary, std::string(11, ' '));
    // Only the first line's leading spaces are replaced, by two spaces and the name, so the
    // summary still starts at column 11. For example, "sign" uses 6 of the 11 columns, leaving 5
    // spaces. This keeps the alignment only while a name is at most 9 characters; the longest here
    // has 6.
    body.replace(0, 2 + std::string(h.name).size(), "  " + std::string(h.name));
    text += body;
  }
  // Two newlines end with a blank line before the global options block.
  text += "\n\"sealcad COMMAND --help\" lists a command's options.\n\n";
  text += kGlobalOptionsHelp;
  text +=
      "\n"
      "The PIN may also come from $SEALCAD_PIN. It is never printed.\n"
      "\n"
      "sign and revoke lock the drawing they write (a .NAME.lock file beside it); another\n"
      "writer waits up to $SEALCAD_LOCK_WAIT seconds (default 10), then the drawing counts as\n"
      "read-only. A read-only drawing (no write permission) is refused with status 4.\n"
      "\n";
  text += kExitStatusHelp;
  text += "\nThe manual page sealcad(1) says more.\n";
  return text;
}

// Falls back to the full help when the name lacks either a syntax entry or a help row, so "sealcad
// nosuch --help" still prints something useful.
std::string subcommandHelp(const std::string& name) {
  const SubcommandSyntax* syntax = findSubcommand(name);
  const CommandHelp* help = findHelp(name);
  if (syntax == nullptr || help == nullptr) return helpText();
  std::string text = std::string("Usage: sealcad [GLOBAL OPTIONS] ") + syntax->synopsis + "\n\n";
  std::string summary = help->summary;
  // Only an ASCII lower-case first letter is raised: "stamps" becomes "Stamps". Any other first
  // character is left as it is. This indexes summary[0], so it relies on every summary being
  // non-empty.
  summary[0] = static_cast<char>(summary[0] >= 'a' && summary[0] <= 'z' ? summary[0] - 'a' + 'A' : summary[0]);
  text += summary;
  // The first character is tested, so "about" and "shell", whose options are "", get no Options
  // heading.
  if (*help->options != '\0') text += std::string("\nOptions:\n") + help->options;
  text += std::string("\n") + kGlobalOptionsHelp;
  // The exit-status table is left out of a command's help; only the full help prints it.
  text += "\nThe manual page sealcad(1) explains the exit statuses and the rest.\n";
  return text;
}

#include "publish/Help.h"

#include "publish/Cli.h"

#include <cstdio>

namespace vrx::publish {

namespace {

struct CommandHelp {
    const char *Name;
    const char *Usage;
    const char *Text;
};

// Shown by "vrx-publish --help".
const char *const Overview =
    "usage: vrx-publish COMMAND [ARGUMENTS]\n"
    "\n"
    "The publisher's tool for a VRX update server: the signing key, signatures, releases\n"
    "made from two game folders, and a check of the server's tree before it goes live.\n"
    "\n"
    "Commands:\n"
    "  keygen SECRET_KEY_FILE      make the signing key pair; prints the public key\n"
    "  sign SECRET_KEY_FILE FILE [--expires DAYS] [--new-key]\n"
    "                              sign a file (writes FILE.sig); a vrxupdate.xml gets\n"
    "                              a new expiry date first\n"
    "  verify PUBLIC_KEY FILE      check a file against its FILE.sig\n"
    "  release OLD_TREE NEW_TREE --into SERVER_TREE --key SECRET_KEY_FILE\n"
    "          [--ver N] [--expires DAYS] [--new-key] [--keep-patches N]\n"
    "          [--inventory-exclude PATTERN]...\n"
    "                              publish the difference between two game folders\n"
    "                              as one update, with patches and an inventory\n"
    "  renew SERVER_TREE --key SECRET_KEY_FILE [--expires DAYS] [--new-key]\n"
    "                              give the served manifest a new expiry date and\n"
    "                              sign it again\n"
    "  seal SERVER_TREE --key SECRET_KEY_FILE [--expires DAYS] [--new-key]\n"
    "                              add size and sha256 to a hand-written manifest's\n"
    "                              files from the served files, and sign it\n"
    "  check SERVER_TREE [--key PUBLIC_KEY]\n"
    "                              check a server tree: files, sizes, digests,\n"
    "                              signatures, paths, the signing key\n"
    "  --version                   print the tool's version\n"
    "\n"
    "A signed manifest names the key that signed it by the key's id (its keyid\n"
    "attribute: the first 8 bytes of the SHA-256 of the public key, in hex). The\n"
    "commands that sign it refuse a manifest another key signed, since launchers trust\n"
    "only the key they were shipped with, unless --new-key says that the key changes.\n"
    "\n"
    "\"vrx-publish COMMAND --help\" describes a command.\n"
    "Exit status: 0 done, 1 failed (or problems found by check), 2 usage error.\n";

const CommandHelp Commands[] = {
    {"keygen", "vrx-publish keygen SECRET_KEY_FILE",
     "Makes a new ed25519 key pair. The secret key goes to SECRET_KEY_FILE (base64, readable\n"
     "by its owner only); an existing file is never overwritten. The public key is printed:\n"
     "configure it in the launcher (build option VRX_UPDATE_KEY, or UpdateKey in\n"
     "basevrx/vrxsetup.ini). Keep the secret key off the update server.\n"},
    {"sign", "vrx-publish sign SECRET_KEY_FILE FILE [--expires DAYS] [--new-key]",
     "Signs FILE's bytes (ed25519ph) and writes the base64 signature to FILE.sig, replacing\n"
     "it as a whole. release signs what it publishes by itself; this is for a file changed\n"
     "by hand, such as an edited vrxupdate.xml.\n"
     "\n"
     "A file named vrxupdate.xml is a manifest: its expires attribute is set to DAYS days\n"
     "from now (30 by default) and its keyid attribute to the id of the signing key before\n"
     "it is signed, since launchers with a key refuse a signed manifest without a date.\n"
     "\n"
     "  --new-key             sign a vrxupdate.xml that another key signed: the signing key\n"
     "                        changes, and launchers that trust only the old key refuse it.\n"
     "                        Without it such a manifest is refused, with nothing written.\n"},
    {"renew", "vrx-publish renew SERVER_TREE --key SECRET_KEY_FILE [--expires DAYS] [--new-key]",
     "Sets the expires attribute of SERVER_TREE/files/update/vrxupdate.xml to DAYS days from\n"
     "now (30 by default), every other byte as it was, and signs the manifest again.\n"
     "Launchers with a key refuse an expired manifest; renew it before then (check warns\n"
     "when fewer than 7 days are left). A manifest another key signed is refused unless\n"
     "--new-key says that the signing key changes (see sign).\n"},
    {"verify", "vrx-publish verify PUBLIC_KEY FILE",
     "Checks FILE against FILE.sig under the base64 PUBLIC_KEY, as the launcher does, and\n"
     "prints \"signature ok\". Exit status 1 when the signature does not match.\n"},
    {"release",
     "vrx-publish release OLD_TREE NEW_TREE --into SERVER_TREE --key SECRET_KEY_FILE\n"
     "                    [--ver N] [--expires DAYS] [--new-key] [--keep-patches N]\n"
     "                    [--inventory-exclude PATTERN]...",
     "Compares the game folder OLD_TREE (what players have) with NEW_TREE (what they should\n"
     "have) byte for byte and appends one update to SERVER_TREE/files/update/vrxupdate.xml:\n"
     "\n"
     "  <files ver='N'> with, in this order,\n"
     "    remdir  for each removed folder (only the topmost; its content goes with it)\n"
     "    delete  for each removed file\n"
     "    crdir   for each new folder, parents first\n"
     "    file    for each new or changed file, with size and sha256; the file is copied\n"
     "            to SERVER_TREE/files/update/N/ under its folder in the game\n"
     "\n"
     "            and, for a changed file, a patch element right after it\n"
     "\n"
     "A patch rebuilds the new file from the bytes players have (OLD_TREE's): one zstd\n"
     "frame, level 19 with long-distance matching and the old file as its reference,\n"
     "at SERVER_TREE/files/update/N/patches/ under the file's folder, as <name>.zst.\n"
     "The element names the digest of the bytes it applies to and its own size and\n"
     "sha256. The full file is published too, for launchers that take no patch. A\n"
     "patch no smaller than the file is left out, and so is every patch of a file\n"
     "above 2 GiB, old or new (both files are mapped while it is made, and zstd's\n"
     "window reaches no further).\n"
     "\n"
     "The inventory, SERVER_TREE/files/update/N/vrxinventory.txt, lists every file of\n"
     "NEW_TREE with its size, sha256 and a place on the server that holds exactly its\n"
     "bytes; the root's inventory element names it with its size and sha256, so the\n"
     "manifest's signature covers it. A file the server holds no copy of yet (one that\n"
     "a file element or an earlier inventory names, its bytes read again) is copied to\n"
     "SERVER_TREE/files/update/N/ under its path. Never listed: the launcher's own files\n"
     "(Launcher.exe, basevrx/vrxsetup.ini, ...) and the player's vrxconfig.cfg and\n"
     "autoexec.cfg, in any folder.\n"
     "\n"
     "A new or changed Launcher.exe at the game's root is signed beside its copy\n"
     "(Launcher.exe.sig). lastver is raised to N, and the manifest is then signed\n"
     "(vrxupdate.xml.sig). A missing manifest is made; an existing one keeps every byte\n"
     "outside the new section, the lastver number and the expires attribute, and its\n"
     "encoding: a name its encoding cannot hold is refused.\n"
     "\n"
     "  --into SERVER_TREE    the folder the update host serves (holds files/update/)\n"
     "  --key SECRET_KEY_FILE the key made by keygen\n"
     "  --ver N               the update's number; by default one above both lastver and\n"
     "                        every earlier update (34 for a new manifest, one above the\n"
     "                        33 a fresh installation records); it must be above them\n"
     "  --expires DAYS        launchers with a key refuse the manifest DAYS days from now\n"
     "                        (the expires attribute, in UTC); 30 when not given\n"
     "  --new-key             the signing key changes: release into a tree that another key\n"
     "                        signed (launchers that trust only that key refuse the release)\n"
     "  --keep-patches N      keep the patches of the last N releases, this one included (3\n"
     "                        when not given): the patch elements of older files sections\n"
     "                        and their files on the server go, their full files stay.\n"
     "                        0 makes no patch and takes every one out\n"
     "  --inventory-exclude PATTERN\n"
     "                        leave the game files that match out of the inventory (any\n"
     "                        number of times): a glob on the game path, / between names;\n"
     "                        * and ? stay within a name, ** crosses folders, and a\n"
     "                        pattern without / is matched against the file's name alone\n"
     "                        (\"*.log\", \"docs/manual/**\")\n"
     "\n"
     "The manifest names the signing key (its keyid attribute). Refused, with nothing\n"
     "written: a tree another key signed, unless --new-key; symbolic links and special\n"
     "files in either folder; changes to the launcher's own files (anything but a new\n"
     "Launcher.exe); names the launcher could not read back or fetch; a game file in the\n"
     "place of the inventory or of a patch; identical folders; and an existing\n"
     "SERVER_TREE/files/update/N. A failure after copying began removes that folder again.\n"},
    {"seal", "vrx-publish seal SERVER_TREE --key SECRET_KEY_FILE [--expires DAYS] [--new-key]",
     "Moves a manifest written by hand to signing. Every file element of\n"
     "SERVER_TREE/files/update/vrxupdate.xml that lacks size or sha256 gets them from the\n"
     "file the server holds at files/update/<url><name>; a value already declared must\n"
     "match that file. Each Launcher.exe the manifest installs is signed beside its copy\n"
     "(Launcher.exe.sig), and the manifest is then signed (vrxupdate.xml.sig). Every other\n"
     "byte of the manifest, and its encoding, stay as they were. Nothing is written when a\n"
     "file is missing on the server, does not match, or has an unsafe name or url.\n"
     "\n"
     "  --key SECRET_KEY_FILE the key made by keygen\n"
     "  --expires DAYS        sets the manifest's expiry DAYS days from now (UTC); without\n"
     "                        it an existing expiry is kept, and refused when it has passed,\n"
     "                        and a manifest without one gets 30 days\n"
     "  --new-key             seal a manifest that another key signed (see sign)\n"},
    {"check", "vrx-publish check SERVER_TREE [--key PUBLIC_KEY]",
     "Checks SERVER_TREE/files/update/vrxupdate.xml offline, as launchers will read it:\n"
     "  - the manifest is well-formed, lastver and every section number are readable, and\n"
     "    no files section is numbered above lastver;\n"
     "  - every file it names lies at files/update/<url><name> with the declared size and\n"
     "    sha256; every section that names a file without both is reported as written\n"
     "    by hand (launchers with a key refuse such files; seal adds them);\n"
     "  - each Launcher.exe it installs has Launcher.exe.sig beside it;\n"
     "  - each patch element belongs to the file element before it and lies on the\n"
     "    server with its size and sha256;\n"
     "  - each inventory the root names lies on the server with its size and sha256,\n"
     "    launchers accept its text, and every file it lists lies at its place with the\n"
     "    listed size and sha256;\n"
     "  - no dir, name, newname or url leaves its folder, no name is lost on its way to\n"
     "    the server, and no action touches the launcher's own files;\n"
     "  - the expires attribute has not passed (a signed manifest must have one); fewer\n"
     "    than 7 days left gives a warning line, \"warning: <where>: <what>\", and no\n"
     "    problem.\n"
     "  - vrxupdate.xml.sig lies beside the manifest.\n"
     "With --key, vrxupdate.xml.sig and every Launcher.exe.sig must verify under the base64\n"
     "PUBLIC_KEY; a manifest that names another key as its signer is reported as signed by\n"
     "another key, one that names this key as changed after it was signed. Without --key\n"
     "the \"ok:\" line names the key the manifest says signed it, unverified.\n"
     "\n"
     "Each problem is one line on standard output, \"problem: <where>: <what>\", followed\n"
     "by a count on standard error and exit status 1. A clean tree prints one line starting\n"
     "with \"ok:\" and gives 0.\n"},
};

const CommandHelp *Find(const QString &name) {
    for (const CommandHelp &help : Commands) {
        if (name == QLatin1String(help.Name)) {
            return &help;
        }
    }
    return nullptr;
}

} // namespace

bool IsCommand(const QString &name) {
    return Find(name) != nullptr;
}

int ShowHelp(const QString &command) {
    if (const CommandHelp *help = Find(command)) {
        std::printf("usage: %s\n\n%s", help->Usage, help->Text);
    } else {
        std::fputs(Overview, stdout);
    }
    return ExitOk;
}

int ShowUsage(const QString &command, const QString &problem) {
    PrintError(problem);
    if (const CommandHelp *help = Find(command)) {
        std::fprintf(stderr, "usage: %s\nMore: vrx-publish %s --help\n", help->Usage, help->Name);
    } else {
        std::fputs("usage: vrx-publish COMMAND [ARGUMENTS]\nMore: vrx-publish --help\n", stderr);
    }
    return ExitUsage;
}

} // namespace vrx::publish

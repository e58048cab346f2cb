/*
 * Holds every string the command-line tool writes, as constexpr French and English pairs, so the
 * language can be chosen at run time. Phrase::In picks one side of a pair. Fill puts a value into
 * a phrase's first "{}". CountedPhrase picks a singular or plural phrase by count and fills in the
 * count. Several phrases are heads and tails that callers join around a file name, an extension or
 * a reason, so their spaces and punctuation matter. The option names and ranges written in error
 * texts also appear in kUsage and must agree with it.
 */
#pragma once
// The command-line tool's own messages and prompts, in French and English, written once for every
// platform. The jobs' messages are in jobs/messages.h; the password's prompts and errors are
// chosen by password_input.cpp, over the terminal or console of cli/posix and cli/win32.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::cli::text {

// Each constant here points at string literals, which live for the whole program, so a Phrase can
// be constexpr and the pointers In returns stay valid.
struct Phrase {
  const char* french;
  const char* english;

  // Returns the stored pointer as it is; a phrase with a "{}" goes through Fill to get its value.
  const char* In(bool in_french) const { return in_french ? french : english; }
};

// The phrase with the value it names (an option, an argument, a file) in the place of its "{}".
inline std::string Fill(const char* phrase, std::string_view value) {
  // Copies the phrase and replaces only the first "{}". A phrase without one is returned
  // unchanged, and a second "{}" would stay as written. The English kUnknownOption with "--fast"
  // gives "unknown option '--fast'".
  std::string filled = phrase;
  // The value is inserted as it is and not searched again, so braces inside a user's argument are
  // left alone.
  if (const size_t at = filled.find("{}"); at != std::string::npos) filled.replace(at, 2, value);
  return filled;
}

// The arguments. Each error ends with kTryHelp on a line of its own.
inline constexpr Phrase kMissingCommand{"commande manquante", "missing command"};
// The pair is positional: the first literal is French and the second English, as in every Phrase
// below. Swapping them would show the wrong language.
inline constexpr Phrase kUnknownCommand{"commande inconnue '{}'", "unknown command '{}'"};
// The quotes around "{}" set the argument off as typed, so an empty or space-padded option stays
// visible.
inline constexpr Phrase kUnknownOption{"option inconnue '{}'", "unknown option '{}'"};
// Here the option name fills "{}" without quotes, unlike the unknown-option phrases.
inline constexpr Phrase kOptionNeedsValue{"l'option {} demande une valeur",
                                          "option {} needs a value"};
// A separate phrase from the one above: the option was given a value, but the value is empty.
inline constexpr Phrase kOptionNeedsNonEmptyValue{"l'option {} demande une valeur non vide",
                                                  "option {} needs a non-empty value"};
// The bounds 0 and 63 are written into both languages and into kUsage's --engine line; changing
// the accepted range means editing all three.
inline constexpr Phrase kEngineOutOfRange{"--engine demande un nombre entier de 0 à 63, pas '{}'",
                                          "--engine takes a whole number from 0 to 63, not '{}'"};
// The bounds 1 and 256 are written in both languages and in kUsage's --jobs line, and must change
// together.
inline constexpr Phrase kJobsOutOfRange{"--jobs demande un nombre entier de 1 à 256, pas '{}'",
                                        "--jobs takes a whole number from 1 to 256, not '{}'"};
// No "{}": an empty name has nothing to quote.
inline constexpr Phrase kEmptySourceName{"un fichier SOURCE ne peut pas avoir un nom vide",
                                         "a SOURCE file cannot be an empty name"};
// SOURCE matches the placeholder of kUsage's synopsis in both languages.
inline constexpr Phrase kMissingSource{"fichier SOURCE manquant", "missing SOURCE file"};
// The French says FICHIER.cv3, as kUsage's French synopsis does, and the English says FILE.cv3.
inline constexpr Phrase kMissingEncryptedFile{"FICHIER.cv3 manquant", "missing FILE.cv3"};
// The options check accepts are listed in the text; adding one to check means adding it to both
// strings and to kUsage's check line.
inline constexpr Phrase kCheckTakesOnlyPasswordFile{
    "check ne prend pas d'autre option que --password-file, --engine, --find-engine, --recursive, "
    "--jobs et les clés",
    "check takes no option but --password-file, --engine, --find-engine, --recursive, --jobs and "
    "the keys"};
// --find-engine is refused with encrypt and decrypt; kUsage lists it only on check's line.
inline constexpr Phrase kFindEngineChecksOnly{"--find-engine ne s'emploie qu'avec check",
                                              "--find-engine applies to check only"};
// --engine and --find-engine exclude each other, as "[--engine N | --find-engine]" in kUsage
// shows.
inline constexpr Phrase kFindEngineWithoutEngine{
    "--find-engine essaie tous les réglages du moteur : ne donnez pas --engine avec elle",
    "--find-engine tries every engine setting: give no --engine with it"};
// --output names a single path, so it is refused with more than one SOURCE.
inline constexpr Phrase kOutputNeedsOneSource{
    "--output nomme une seule sortie : donnez un seul SOURCE avec elle",
    "--output names one output: give a single SOURCE with it"};
// "-" as the output is limited to decryption, as kUsage's --output line says.
inline constexpr Phrase kStandardOutputDecryptsOnly{
    "--output - (la sortie standard) ne reçoit qu'un déchiffrement",
    "--output - (standard output) takes a decryption only"};
// A recursive run can produce many outputs, so --output is refused with --recursive.
inline constexpr Phrase kOutputWithRecursive{
    "--output nomme une seule sortie : elle ne va pas avec --recursive",
    "--output names one output: it does not go with --recursive"};
// --strict appears only on decrypt's line in kUsage.
inline constexpr Phrase kStrictDecryptsOnly{"--strict ne s'applique qu'à decrypt",
                                            "--strict applies to decrypt only"};
// The program is named corvane-cli in both languages, and this line follows each argument error on
// a line of its own.
inline constexpr Phrase kTryHelp{"Essayez 'corvane-cli --help'.", "Try 'corvane-cli --help'."};
// Followed by the file's name and "'".
inline constexpr Phrase kCannotOpenKeyFile{"ouverture du fichier de clé impossible '",
                                           "cannot open the key file '"};
// --help or --version could not write their text.
inline constexpr Phrase kCannotWriteStandardOutput{"écriture impossible sur la sortie standard",
                                                   "cannot write to standard output"};

// --recursive: a folder of a tree that cannot be read (its name in the place of "{}"), and a run
// whose folders hold nothing to do.
inline constexpr Phrase kCannotReadFolder{"lecture du dossier impossible '{}'",
                                          "cannot read the folder '{}'"};
// For a recursive encrypt whose folders held no file to take.
inline constexpr Phrase kNothingToEncrypt{"aucun fichier à chiffrer dans les dossiers donnés",
                                          "no file to encrypt in the folders given"};
// For a recursive decrypt or check whose folders held no .cv3 file, matching the two kinds of tree
// walk.
inline constexpr Phrase kNothingEncrypted{"aucun fichier .cv3 dans les dossiers donnés",
                                          "no .cv3 file in the folders given"};

// --recursive: what the walk left out, one line per kind, the count in the place of "{}".
struct CountedPhrase {
  // one is used for a count of exactly 1, and many for every other count, 0 and negative counts
  // included.
  Phrase one;
  Phrase many;

  std::string In(bool in_french, int64_t count) const {
    // kSkippedFifos.In(false, 3) gives "3 FIFOs skipped", and with a count of 1, "1 FIFO skipped".
    const Phrase& phrase = count == 1 ? one : many;
    // std::to_string writes plain digits without grouping, the same in both languages.
    return Fill(phrase.In(in_french), std::to_string(count));
  }
};
// The note that links are not followed is repeated in the singular and the plural of each
// language, since either may be the only line shown.
inline constexpr CountedPhrase kSkippedLinks{
    {"{} lien symbolique ignoré (les liens ne sont pas suivis)",
     "{} symbolic link skipped (links are not followed)"},
    {"{} liens symboliques ignorés (les liens ne sont pas suivis)",
     "{} symbolic links skipped (links are not followed)"}};
// Each "{}" stands first, so the count leads the line in both languages.
inline constexpr CountedPhrase kSkippedFifos{
    {"{} tube nommé (FIFO) ignoré", "{} FIFO skipped"},
    {"{} tubes nommés (FIFO) ignorés", "{} FIFOs skipped"}};
// The French plural only adds "s", but it is still kept as a separate phrase like the others.
inline constexpr CountedPhrase kSkippedSockets{{"{} socket ignoré", "{} socket skipped"},
                                               {"{} sockets ignorés", "{} sockets skipped"}};
// Device files are counted apart from FIFOs and sockets, each kind on its own line.
inline constexpr CountedPhrase kSkippedDevices{
    {"{} fichier de périphérique ignoré", "{} device file skipped"},
    {"{} fichiers de périphérique ignorés", "{} device files skipped"}};
// This line comes only from encrypt walks, the only walks that count .cv3 files.
inline constexpr CountedPhrase kSkippedEncrypted{
    {"{} fichier .cv3 laissé tel quel (déjà chiffré)",
     "{} .cv3 file left as it is (already encrypted)"},
    {"{} fichiers .cv3 laissés tels quels (déjà chiffrés)",
     "{} .cv3 files left as they are (already encrypted)"}};

// What --help writes.
inline constexpr Phrase kUsage{
    "Utilisation :\n"
    "  corvane-cli encrypt [--password-file MDP] [--engine N] [--red F] [--green F] [--blue F]\n"
    "                      [--output SORTIE | --recursive] [--force] [--jobs N] SOURCE...\n"
    "  corvane-cli decrypt [--password-file MDP] [--engine N] [--red F] [--green F] [--blue F]\n"
    "                      [--output SORTIE | --recursive] [--force] [--strict] [--jobs N]\n"
    "                      SOURCE...\n"
    "  corvane-cli check [--password-file MDP] [--engine N | --find-engine] [--red F]\n"
    "                    [--green F] [--blue F] [--recursive] [--jobs N] FICHIER.cv3...\n"
    "  corvane-cli --help | --version\n"
    "\n"
    "Chiffre chaque SOURCE en SOURCE.cv3, ou la déchiffre sous son nom sans la dernière\n"
    "extension (un nom sans extension reçoit \".temp\" à la fin), à côté de SOURCE : un\n"
    "travail par SOURCE, avec le même mot de passe et les mêmes clés, plusieurs côte à côte.\n"
    "check essaie le mot de passe sur chaque fichier et n'écrit rien ; avec des fichiers de\n"
    "clé ou --engine, il restaure aussi les premiers 64 Kio en mémoire et dit s'ils\n"
    "ressemblent au nom du fichier restauré (code de sortie 5 sinon).\n"
    "\n"
    "Options :\n"
    "  --password-file MDP lit le mot de passe (UTF-8) dans MDP, '-' pour l'entrée standard ;\n"
    "                      un saut de ligne final est retiré. Sans elle le mot de passe est\n"
    "                      demandé sur le terminal (deux fois pour chiffrer).\n"
    "  --engine N          réglage du moteur 0..63 (0 par défaut) ; déchiffrer avec le même\n"
    "  --red/--green/--blue F  fichiers de clé d'au moins 1024 octets ; déchiffrer avec\n"
    "                      les mêmes\n"
    "  --output SORTIE     chemin exact de la sortie (une seule SOURCE) ; '-' écrit un\n"
    "                      déchiffrement sur la sortie standard (sans fichier temporaire : ce\n"
    "                      qui a été écrit avant un échec reste au lecteur, et le code de\n"
    "                      sortie n'est pas 0)\n"
    "  --force             remplace une sortie existante (seulement une fois la nouvelle\n"
    "                      complète)\n"
    "  --recursive, -r     un dossier parmi les SOURCE vaut pour les fichiers de son\n"
    "                      arborescence : encrypt prend chaque fichier sauf les .cv3, decrypt\n"
    "                      et check chaque .cv3, chacun à côté de lui-même. Les liens\n"
    "                      symboliques de l'arborescence ne sont pas suivis ; liens, FIFO,\n"
    "                      sockets et périphériques sont ignorés et comptés\n"
    "  --find-engine       check : essaie les 64 réglages du moteur sur les premiers 64 Kio et\n"
    "                      écrit sur la sortie standard ceux dont le début restauré semble\n"
    "                      juste, le meilleur d'abord (code de sortie 5 si aucun)\n"
    "  --jobs N            nombre de travaux menés côte à côte, de 1 à 256 (par défaut autant\n"
    "                      que de processeurs) ; 1 les mène l'un après l'autre, dans l'ordre\n"
    "                      donné\n"
    "  --strict            decrypt : s'arrête dès que les premiers octets restaurés ne\n"
    "                      ressemblent pas au nom de la sortie (d'autres fichiers de clé ou\n"
    "                      un autre réglage ?), ne garde rien et sort avec le code 5\n"
    "\n"
    "Codes de sortie : 0 réussite, 1 échec, 2 arguments incorrects ou pas de mot de passe\n"
    "utilisable (aucun, ou trop long), 3 mauvais mot de passe ou pas un fichier chiffré, 4 la\n"
    "sortie existe, 5 ne ressemble pas à son nom (avec --strict, ou check), 130 arrêté (Ctrl+C).\n"
    "Avec plusieurs fichiers, le pire des leurs : 130, puis 1, 3, 5, 4, 0 (un arrêt termine\n"
    "tout).\n",
    "Usage:\n"
    "  corvane-cli encrypt [--password-file PW] [--engine N] [--red F] [--green F] [--blue F]\n"
    "                      [--output OUT | --recursive] [--force] [--jobs N] SOURCE...\n"
    "  corvane-cli decrypt [--password-file PW] [--engine N] [--red F] [--green F] [--blue F]\n"
    "                      [--output OUT | --recursive] [--force] [--strict] [--jobs N] SOURCE...\n"
    "  corvane-cli check [--password-file PW] [--engine N | --find-engine] [--red F]\n"
    "                    [--green F] [--blue F] [--recursive] [--jobs N] FILE.cv3...\n"
    "  corvane-cli --help | --version\n"
    "\n"
    "Encrypts each SOURCE into SOURCE.cv3, or decrypts it into its name without the last\n"
    "extension (a name without one gets \".temp\" appended), next to SOURCE: one job per\n"
    "SOURCE, with the same password and keys, several side by side. check tests the\n"
    "password on each file and writes nothing; with key files or --engine it also restores\n"
    "the first 64 KiB in memory and tells whether they look like the restored file's name\n"
    "(exit status 5 when not).\n"
    "\n"
    "Options:\n"
    "  --password-file PW  read the password (UTF-8) from PW, '-' for standard input; one\n"
    "                      trailing newline is dropped. Without it the password is asked on\n"
    "                      the terminal (twice when encrypting).\n"
    "  --engine N          engine setting 0..63 (default 0); decrypt with the same setting\n"
    "  --red/--green/--blue F  key files of at least 1024 bytes; decrypt with the same ones\n"
    "  --output OUT        exact output path (one SOURCE only); '-' writes a decryption to\n"
    "                      standard output (no temporary file: what was written before a\n"
    "                      failure stays the reader's, and the exit status is not 0)\n"
    "  --force             replace an existing output (only once the new one is complete)\n"
    "  --recursive, -r     a folder among the SOURCEs stands for the files of its tree:\n"
    "                      encrypt takes every file but the .cv3 ones, decrypt and check\n"
    "                      every .cv3, each next to itself. Symbolic links in the tree are\n"
    "                      not followed; links, FIFOs, sockets and devices are skipped and\n"
    "                      counted\n"
    "  --find-engine       check: try the 64 engine settings on the first 64 KiB and print\n"
    "                      on standard output those whose restored start looks right,\n"
    "                      best first (exit status 5 when none does)\n"
    "  --jobs N            how many jobs run side by side, 1 to 256 (default: as many as the\n"
    "                      processors); 1 runs them one after the other, in the order given\n"
    "  --strict            decrypt: stop as soon as the first restored bytes do not look\n"
    "                      like the output's name (other key files or engine setting?),\n"
    "                      keep nothing and exit with status 5\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 bad arguments or no usable password (none, or too\n"
    "long), 3 wrong password or not an encrypted file, 4 the output exists, 5 not like its name\n"
    "(with --strict, or check), 130 stopped (Ctrl+C). With several files, the worst of theirs: "
    "130, then\n"
    "1, 3, 5, 4, 0 (a stop ends the run).\n"};

// Reading the password.
inline constexpr Phrase kPasswordPrompt{"Mot de passe : ", "Password: "};
// Like the first prompt it ends with a space, and the French with " : ", so the typed answer does
// not run into the prompt.
inline constexpr Phrase kPasswordAgainPrompt{"Mot de passe (encore) : ", "Password again: "};
// One of the password-reading errors; the password reader chooses which one to show.
inline constexpr Phrase kCannotTurnOffEcho{"impossible de couper l'écho du terminal",
                                           "cannot turn off the terminal's echo"};
// For a failed read on the terminal, kept apart from the standard-input failure below.
inline constexpr Phrase kCannotReadFromTerminal{
    "lecture du mot de passe impossible sur le terminal",
    "cannot read the password from the terminal"};
// For --password-file "-", which reads standard input.
inline constexpr Phrase kCannotReadFromStandardInput{
    "lecture du mot de passe impossible sur l'entrée standard",
    "cannot read the password from standard input"};
// Followed by the file's name, "'" and, where the system gives one, its reason.
inline constexpr Phrase kCannotOpenPasswordFile{"ouverture du fichier de mot de passe impossible '",
                                                "cannot open the password file '"};
// A head like kCannotOpenPasswordFile: the caller adds the file's name, the closing "'" and any
// reason.
inline constexpr Phrase kCannotReadPasswordFile{"lecture du fichier de mot de passe impossible '",
                                                "cannot read the password file '"};
// Names --password-file as the way out when there is no terminal to prompt on.
inline constexpr Phrase kNoTerminalForPassword{
    "pas de terminal pour demander le mot de passe : utilisez --password-file",
    "no terminal to ask for the password: use --password-file"};
// Used after the second prompt, which is asked when encrypting.
inline constexpr Phrase kPasswordsDiffer{"les deux mots de passe diffèrent",
                                         "the two passwords differ"};
// The 1 MiB limit is written into both strings, so a different limit needs both changed.
inline constexpr Phrase kPasswordTooLong{"le mot de passe est trop long (plus de 1 Mio)",
                                         "the password is too long (over 1 MiB)"};
// Invalid UTF-8 has its own message, apart from NUL characters and emptiness below.
inline constexpr Phrase kPasswordNotUtf8{"le mot de passe n'est pas en UTF-8 valide",
                                         "the password is not valid UTF-8"};
// For a password that is valid UTF-8 but contains a NUL character.
inline constexpr Phrase kPasswordHasNul{"le mot de passe contient un caractère NUL",
                                        "the password contains a NUL character"};
// For a password that is empty.
inline constexpr Phrase kPasswordEmpty{"le mot de passe est vide", "the password is empty"};

// An output that exists: the question, after which the file's name and then kExistsChoices come.
inline constexpr Phrase kFileExists{"Le fichier existe : ", "The file exists: "};
// Starts with a line break, so the choices go below the file's name. The bracketed letters differ
// by language (e, r, a in French; o, r, c in English), so an answer has to be matched against the
// language shown.
inline constexpr Phrase kExistsChoices{"\n[e]craser, [r]enommer, [a]nnuler ? ",
                                       "\n[o]verwrite, [r]ename, [c]ancel? "};
// Asked after the rename choice.
inline constexpr Phrase kNewName{"Nouveau nom : ", "New name: "};

// The check command's report, and the progress line's time left.
inline constexpr Phrase kPasswordCorrect{"mot de passe correct", "password correct"};
// Follows the m:ss time in both progress lines, as in "1:30 left".
inline constexpr Phrase kTimeLeft{"restant", "left"};
// The progress line of jobs run side by side: "3/10 files", the files whose job has ended.
inline constexpr Phrase kFilesDone{"fichiers", "files"};

// check with key files or an engine setting: the verdict on the first restored bytes. The
// extension goes between head and tail.
inline constexpr Phrase kStartLooksLikeHead{
    "mot de passe correct, le début restauré ressemble à un fichier .",
    "password correct, the restored start looks like a ."};
inline constexpr Phrase kStartLooksLikeTail{"", " file"};
// For a file whose name gives no type to judge the restored start against.
inline constexpr Phrase kStartNotJudged{
    "mot de passe correct, le début restauré ne peut pas être jugé d'après le nom du fichier",
    "password correct, the restored start cannot be judged from the file's name"};

// check --find-engine: one line per setting whose restored start looks right, best first, after
// "--engine N: "; then the line when none does.
inline constexpr Phrase kFoundOwnHead{"le début restauré ressemble à un fichier .",
                                      "the restored start looks like a ."};
// Joins the same way as kStartLooksLikeTail: empty in French, " file" in English.
inline constexpr Phrase kFoundOwnTail{"", " file"};
// A verdict for a setting whose restored start matches a known signature other than the one the
// name suggests.
inline constexpr Phrase kFoundOtherSignature{
    "le début restauré porte la signature d'un autre type connu",
    "the restored start carries the signature of another known type"};
// A verdict for a start that reads as text.
inline constexpr Phrase kFoundText{"le début restauré se lit comme du texte",
                                   "the restored start reads as text"};
// A verdict for a start that is only judged not to be noise.
inline constexpr Phrase kFoundNotNoise{"le début restauré n'est pas du bruit",
                                       "the restored start is not noise"};
// Written when no engine setting passes; the question in brackets, in both languages, points to
// other key files.
inline constexpr Phrase kNoEngineFound{
    "mot de passe correct, mais aucun réglage du moteur ne donne un début restauré vraisemblable "
    "(clés différentes ?)",
    "password correct, but no engine setting gives a restored start that looks right (other key "
    "files?)"};

}  // namespace corvane::cli::text

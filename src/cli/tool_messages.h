#pragma once
// The command-line tool's own messages and prompts, in French and English, written once for every
// platform. The jobs' messages are in jobs/messages.h; the password's prompts and errors are
// chosen by password_input.cpp, over the terminal or console of cli/posix and cli/win32.

namespace corvane::cli::text {

struct Phrase {
  const char* french;
  const char* english;

  const char* In(bool in_french) const { return in_french ? french : english; }
};

// Reading the password.
inline constexpr Phrase kPasswordPrompt{"Mot de passe : ", "Password: "};
inline constexpr Phrase kPasswordAgainPrompt{"Mot de passe (encore) : ", "Password again: "};
inline constexpr Phrase kCannotTurnOffEcho{"impossible de couper l'écho du terminal",
                                           "cannot turn off the terminal's echo"};
inline constexpr Phrase kCannotReadFromTerminal{
    "lecture du mot de passe impossible sur le terminal",
    "cannot read the password from the terminal"};
inline constexpr Phrase kCannotReadFromStandardInput{
    "lecture du mot de passe impossible sur l'entrée standard",
    "cannot read the password from standard input"};
// Followed by the file's name, "'" and, where the system gives one, its reason.
inline constexpr Phrase kCannotOpenPasswordFile{"ouverture du fichier de mot de passe impossible '",
                                                "cannot open the password file '"};
inline constexpr Phrase kCannotReadPasswordFile{"lecture du fichier de mot de passe impossible '",
                                                "cannot read the password file '"};
inline constexpr Phrase kNoTerminalForPassword{
    "pas de terminal pour demander le mot de passe : utilisez --password-file",
    "no terminal to ask for the password: use --password-file"};
inline constexpr Phrase kPasswordsDiffer{"les deux mots de passe diffèrent",
                                         "the two passwords differ"};
inline constexpr Phrase kPasswordTooLong{"le mot de passe est trop long (plus de 1 Mio)",
                                         "the password is too long (over 1 MiB)"};
inline constexpr Phrase kPasswordNotUtf8{"le mot de passe n'est pas en UTF-8 valide",
                                         "the password is not valid UTF-8"};
inline constexpr Phrase kPasswordHasNul{"le mot de passe contient un caractère NUL",
                                        "the password contains a NUL character"};
inline constexpr Phrase kPasswordEmpty{"le mot de passe est vide", "the password is empty"};

// An output that exists: the question, after which the file's name and then kExistsChoices come.
inline constexpr Phrase kFileExists{"Le fichier existe : ", "The file exists: "};
inline constexpr Phrase kExistsChoices{"\n[e]craser, [r]enommer, [a]nnuler ? ",
                                       "\n[o]verwrite, [r]ename, [c]ancel? "};
inline constexpr Phrase kNewName{"Nouveau nom : ", "New name: "};

// The check command's report, and the progress line's time left.
inline constexpr Phrase kPasswordCorrect{"mot de passe correct", "password correct"};
inline constexpr Phrase kTimeLeft{"restant", "left"};

// check with key files or an engine setting: the verdict on the first restored bytes. The
// extension goes between head and tail.
inline constexpr Phrase kStartLooksLikeHead{
    "mot de passe correct, le début restauré ressemble à un fichier .",
    "password correct, the restored start looks like a ."};
inline constexpr Phrase kStartLooksLikeTail{"", " file"};
inline constexpr Phrase kStartNotJudged{
    "mot de passe correct, le début restauré ne peut pas être jugé d'après le nom du fichier",
    "password correct, the restored start cannot be judged from the file's name"};

// check --find-engine: one line per setting whose restored start looks right, best first, after
// "--engine N: "; then the line when none does.
inline constexpr Phrase kFoundOwnHead{"le début restauré ressemble à un fichier .",
                                      "the restored start looks like a ."};
inline constexpr Phrase kFoundOwnTail{"", " file"};
inline constexpr Phrase kFoundOtherSignature{
    "le début restauré porte la signature d'un autre type connu",
    "the restored start carries the signature of another known type"};
inline constexpr Phrase kFoundText{"le début restauré se lit comme du texte",
                                   "the restored start reads as text"};
inline constexpr Phrase kFoundNotNoise{"le début restauré n'est pas du bruit",
                                       "the restored start is not noise"};
inline constexpr Phrase kNoEngineFound{
    "mot de passe correct, mais aucun réglage du moteur ne donne un début restauré vraisemblable "
    "(clés différentes ?)",
    "password correct, but no engine setting gives a restored start that looks right (other key "
    "files?)"};

}  // namespace corvane::cli::text

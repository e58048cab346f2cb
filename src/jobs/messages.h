#pragma once
// Every text that the program shows the user, in both languages (UTF-8). Each message is posted
// twice: the French text to the left pane, the English text to the right pane, French first.
// The texts are exact, spacing and accents included.

#include <string_view>

namespace corvane {

struct Notice {
  std::string_view french;
  std::string_view english;
};

namespace messages {

// Start-up lines of both panes.
inline constexpr std::string_view kProductLine = "Corvane - beta0.997";
inline constexpr std::string_view kCreditLine =
    "Corvane : mot de passe et clés / password and keys";
inline constexpr Notice kChooseFile{"Choisissez un fichier puis cliquez sur 'CRYPT'/'DECRYPT'",
                                    "Choose a file and click 'CRYPT'/'DECRYPT'"};

// Validation of CRYPT and DECRYPT.
inline constexpr Notice kEnterFileAndPassword{"Veuillez indiquer un fichier et un mot de passe...",
                                              "Please enter a file and a password..."};
// A password the jobs cannot serve in reasonable time and memory (password_limit.h).
inline constexpr Notice kPasswordTooLong{"Mot de passe trop long !", "Password too long !"};
inline constexpr Notice kIndicatePath{"Veuillez indiquer un chemin...",
                                      "Please indicate a path..."};

// Key files below the minimum size.
inline constexpr Notice kRedKeyTooSmall{"DANGER : Clé rouge trop petite !",
                                        "DANGER : Red key too small !"};
inline constexpr Notice kGreenKeyTooSmall{"DANGER : Clé verte trop petite !",
                                          "DANGER : Green key too small !"};
inline constexpr Notice kBlueKeyTooSmall{"DANGER : Clé bleue trop petite !",
                                         "DANGER : Blue key too small !"};
// A chosen key file that cannot be opened (missing, locked, a folder): the key is not used.
inline constexpr Notice kRedKeyCannotOpen{"DANGER : Clé rouge illisible !",
                                          "DANGER : Red key can not be read !"};
inline constexpr Notice kGreenKeyCannotOpen{"DANGER : Clé verte illisible !",
                                            "DANGER : Green key can not be read !"};
inline constexpr Notice kBlueKeyCannotOpen{"DANGER : Clé bleue illisible !",
                                           "DANGER : Blue key can not be read !"};
// A chosen key file that is held open elsewhere (by another job, of this program or another).
inline constexpr Notice kRedKeyInUse{"DANGER : Clé rouge en cours d'utilisation !",
                                     "DANGER : Red key in use !"};
inline constexpr Notice kGreenKeyInUse{"DANGER : Clé verte en cours d'utilisation !",
                                       "DANGER : Green key in use !"};
inline constexpr Notice kBlueKeyInUse{"DANGER : Clé bleue en cours d'utilisation !",
                                      "DANGER : Blue key in use !"};

// A chosen key file whose bytes are all, or nearly all, one value (key_file_check.h): accepted,
// but it protects nothing beyond the password.
inline constexpr Notice kRedKeyAddsNothing{
    "DANGER : Clé rouge sans effet ou presque (ses octets sont tous ou presque tous identiques) !",
    "DANGER : Red key adds little or nothing (its bytes are all or nearly all the same) !"};
inline constexpr Notice kGreenKeyAddsNothing{
    "DANGER : Clé verte sans effet ou presque (ses octets sont tous ou presque tous identiques) !",
    "DANGER : Green key adds little or nothing (its bytes are all or nearly all the same) !"};
inline constexpr Notice kBlueKeyAddsNothing{
    "DANGER : Clé bleue sans effet ou presque (ses octets sont tous ou presque tous identiques) !",
    "DANGER : Blue key adds little or nothing (its bytes are all or nearly all the same) !"};

// Output naming and the existing-file panel.
inline constexpr Notice kFileExists{"Le fichier existe...", "The file exists..."};
inline constexpr Notice kCannotCreate{"Création du fichier impossible...",
                                      "Creating the impossible file..."};
// The output's name is longer than its folder's file system allows.
inline constexpr Notice kNameTooLong{"Nom de fichier trop long !", "File name too long !"};
// The source or the output is held open elsewhere (by another job, of this program or another).
inline constexpr Notice kFileInUse{"Fichier en cours d'utilisation...", "File in use..."};
// The process or the system has no file descriptor left to open a file with.
inline constexpr Notice kNoDescriptors{"Trop de fichiers ouverts !", "Too many open files !"};
// The output's folder was removed (or moved away) while the job ran.
inline constexpr Notice kFolderVanished{"Dossier de destination introuvable !",
                                        "Destination folder not found !"};

// Jobs.
inline constexpr Notice kEncryptCannotRead{"Impossible de lire le fichier... ",
                                           "Can not read the file..."};
inline constexpr Notice kDecryptCannotRead{"Lecture du fichier impossible...",
                                           "Can not read the file..."};
inline constexpr Notice kBadPassword{"Fichier non crypté ou mot de passe incorrect !",
                                     "Unencrypted file or incorrect password !"};
inline constexpr Notice kStopped{"Stoppé par l'utilisateur !", "Stopped by the user !"};
inline constexpr Notice kEncryptInProgress{
    "Cryptage en cours (ESC pour stopper) : veuillez patienter...",
    "Encryption in progress (ESC to stop) : please wait..."};
inline constexpr Notice kDecryptInProgress{
    "Décryptage en cours (ESC pour stopper) : veuillez patienter...",
    "Decryption in progress (ESC to stop) : please wait..."};

// Failures that the jobs detect so that no damaged output is ever reported as a success.
inline constexpr Notice kWriteFailed{"Écriture du fichier impossible (disque plein ?)...",
                                     "Can not write the file (disk full ?)..."};
inline constexpr Notice kSourceChanged{"Le fichier a changé pendant la lecture...",
                                       "The file changed while it was read..."};
inline constexpr Notice kOutOfMemory{"Mémoire insuffisante : opération abandonnée !",
                                     "Not enough memory : operation abandoned !"};
inline constexpr Notice kTruncated{"Fichier crypté incomplet ou endommagé !",
                                   "Incomplete or damaged encrypted file !"};

// When the first restored bytes of a decryption do not look like its output's name, and again
// after the completion report: the extension goes between head and tail; a name without one gets
// the second form.
inline constexpr Notice kNotLikeExtensionHead{
    "Attention : le fichier restauré ne ressemble pas à un fichier .",
    "Warning: the restored file does not look like a ."};
inline constexpr Notice kNotLikeExtensionTail{" ! Clés ou réglage du moteur différents ?",
                                              " file! Other key files or engine setting?"};
inline constexpr Notice kNotLikeAnyFile{
    "Attention : le fichier restauré ne ressemble à aucun fichier connu ! Clés ou réglage du "
    "moteur différents ?",
    "Warning: the restored file does not look like any known file! Other key files or engine "
    "setting?"};
// corvane-cli --strict: the job stopped at that warning.
inline constexpr Notice kStrictNothingKept{"Arrêt (--strict) : rien n'est gardé.",
                                           "Stopped (--strict): nothing is kept."};

// Pieces of the waiting-time and completion lines.
inline constexpr Notice kWaitingHead{"(Temps d'attente estimé à ", "(Estimated waiting time at "};
inline constexpr Notice kEncryptDoneHead{"Cryptage terminé (", "Encryption completed ("};
inline constexpr Notice kDecryptDoneHead{"Décryptage terminé (", "Decryption completed ("};
inline constexpr Notice kMinuteWord{" minute", " minute"};
inline constexpr Notice kSecondWord{" seconde", " second"};
inline constexpr std::string_view kJoinWord = " et ";
inline constexpr Notice kCreatedFile{"Fichier créé : ", "Created file : "};

// A chosen path whose name is not UTF-8 text (a byte of an older encoding): the File field shows
// it with replacement marks, but the job still uses the exact name until the field is edited.
inline constexpr Notice kNameNotText{
    "Ce nom n'est pas du texte UTF-8 : le champ Fichier le montre avec des signes de remplacement, "
    "mais c'est bien ce fichier qui sera utilisé tant que le champ n'est pas modifié.",
    "This name is not UTF-8 text: the File field shows it with replacement marks, but this very "
    "file is used as long as the field is not edited."};

// The window started where no desktop session can show it (a console, an SSH session): written
// as one line, French then English, on standard error instead of the toolkit's own abort.
inline constexpr Notice kNoDesktopSession{
    "Corvane : la fenêtre a besoin d'une session de bureau ; corvane-cli fonctionne sans.",
    "Corvane: the window needs a desktop session; corvane-cli works without one."};

}  // namespace messages
}  // namespace corvane

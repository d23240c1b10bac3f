/*
 * Holds every text of the help and the manual as constant tables, joined at the end into
 * kUsageSections, whose order is the order of both outputs. Each entry is a term with a help line
 * and an optional Detail that only the manual prints. Sections marked ManualOnly are left out of
 * --help. The form lists decide which arguments AsksForHelp and AsksForVersion react to.
 */
#pragma once
// The texts of --help and of the manual page (German, like the program).
// Help lines: a term and one line of at most 54 characters.

#include <array>
#include <string_view>

#include "config/Usage.h"

namespace palvex {

// Printed only in the manual, after "palvex \-" in the BEZEICHNUNG section; the help does not use
// it.
inline constexpr std::string_view kShortDescription = "Webserver für den Desktop";

// Matched whole and with exact case, so "-HELP" or "--help=1" count as nothing; "-help" is
// accepted although the switch list shows only "-h, --help".
inline constexpr std::array<std::string_view, 3> kHelpForms{"--help", "-h", "-help"};
inline constexpr std::array<std::string_view, 2> kVersionForms{"--version", "-version"};

// Literal lines get two spaces ahead in the help; in the manual every dash becomes a minus sign,
// so "--help" is written "\-\-help".
inline constexpr std::array<std::string_view, 2> kSynopsis{
    "palvex [Schalter] [Schlüssel=Wert ...]",
    "palvex --help | --version",
};

// Wrapped at word boundaries to 79 columns in the help; in the manual only the dash of
// "-headless", which follows a space, becomes a minus sign.
inline constexpr std::string_view kDescription =
    "Palvex gibt Browsern die Dateien unter einem Ordner (Root), Verzeichnislisten mit "
    "Vorschaubildern, einen kleinen Chat und eine Webcam-Seite. Wo ein Bildschirm erreichbar "
    "ist, öffnet sich das Fenster; ohne Bildschirm oder mit -headless läuft derselbe Server ohne "
    "Fenster und schreibt je beantworteter Anfrage eine Zeile (Zeit, Client, Status, Pfad) auf "
    "die Standardausgabe.";

// Each array size must equal its number of rows: missing rows become empty entries, which still
// print a term line. The third field is the manual-only Detail.
inline constexpr std::array<TUsageEntry, 5> kSwitches{{
    {"-h, --help", "diese Hilfe zeigen, nichts starten", ""},
    {"--version", "Name und Version zeigen, nichts starten", ""},
    {"-headless", "ohne Fenster laufen, Anfragen auf der Ausgabe", ""},
    {"-camera=QUELLE", "Webcam: test[:FORMAT] oder ein Gerät wie /dev/video0",
     "Das Testbild bewegt sich; FORMAT ist etwa i420 oder yuy2. Ohne den Schalter gilt die "
     "Umgebungsvariable PALVEX_CAMERA."},
    {"-ActAsOriginExe=DATEI", "der Ordner dieser Datei wird Programmordner",
     "Dort liegen dann Konfiguration, WebRoot/ und Chat-Protokolle; fehlt die Datei, bleibt "
     "es beim Ordner des Programms."},
}};

// The C++ "\\" holds one backslash, which Roff writes as "\e" in the manual; the dash after "mit"
// follows a space and becomes a minus sign.
inline constexpr std::string_view kSwitchesIntro =
    "Schalter beginnen mit -, / oder \\ und nehmen ihren Wert nach = oder : an. Ein Argument, "
    "das weder Schalter noch Einstellung ist, meldet eine Warnzeile auf stderr; Palvex startet "
    "trotzdem.";

// Terms here reach 19 columns at most ("IndexTemplate=DATEI"), so each help text stays on its
// term's line; a "|" in a term is printed as it is.
inline constexpr std::array<TUsageEntry, 26> kSettings{{
    {"cfg=DATEI", "andere Konfigurationsdatei (nur auf der Befehlszeile)", ""},
    {"Port=ZAHL", "Port 1 bis 65535; ohne Angabe 80 oder ein freier",
     "Ein ungültiger Port beendet das Programm sofort. Ohne Angabe weicht Palvex aus, wenn 80 "
     "belegt ist (auf 81, 83, 87 und so fort) oder nicht geöffnet werden darf (dann ab 8080)."},
    {"Root=ORDNER", "Ordner der Dateien (Vorgabe: WebRoot/ bei den Daten)", ""},
    {"Server=TEXT", "Wert der Kopfzeile Server in jeder Antwort", ""},
    {"Listing=1|0", "Verzeichnislisten an (nur 1) oder aus", ""},
    {"MIME=LISTE", "weitere Inhaltstypen, etwa md=text/markdown",
     "Paare Endung=Typ, durch Semikolon getrennt; sie gehen der eingebauten Tabelle vor."},
    {"IP=ZAHL", "Adresse im URL-Feld des Fensters (gepackt, dezimal)", ""},
    {"GUI=WÖRTER", "Fenster, etwa minimize,noDeco (durch Komma getrennt)",
     "Wörter: maximize, minimize (in den Infobereich), DoNotLogSmallImages, HeaderViewOff, "
     "noDeco."},
    {"Startup=TEXT", "wird nur aufbewahrt und wieder gespeichert", ""},
    {"AuthDir=LISTE", "geschützte Ordner: Ordner:Gruppen|...", ""},
    {"AuthUser=LISTE", "Benutzer: Name:Passwort:Gruppen|...", ""},
    {"Index=NAME", "Startdokument eines Ordners (Vorgabe index.html)", ""},
    {"IndexTemplate=DATEI", "wird nur aufbewahrt und wieder gespeichert", ""},
    {"ListingTitle=TEXT", "Seitentitel der Verzeichnislisten", ""},
    {"ListingInfo=TEXT", "Beschreibung über den Verzeichnislisten", ""},
    {"ListingBg=PFAD", "Hintergrundbild der Listen, URL-Pfad unter Root", ""},
    {"LinkTitle=TEXT", "wird nur aufbewahrt und wieder gespeichert", ""},
    {"LinkDescr=TEXT", "wird nur aufbewahrt und wieder gespeichert", ""},
    {"Limit=WÖRTER", "Tempolimit: Request:1KBps oder Request:4KBps", ""},
    {"IPFilter=REGELN", "Adressfilter, etwa block:10.0.0.0-10.255.255.255",
     "Regeln block:, permit: und rem: mit einer Adresse oder einem Bereich, durch Komma "
     "getrennt."},
    {"EchoURL=URL", "Dienst, der die öffentliche Adresse nennt", ""},
    {"ZipDownload=1|0", "Ordner als ZIP-Archiv laden (nur 1), aus ohne Angabe",
     "Jede Verzeichnisliste bekommt dann einen Verweis „Ordner als ZIP“; das Archiv enthält, "
     "was der Besucher in den Listen sehen darf."},
    {"Bind=ADRESSE", "nur auf dieser Adresse empfangen (IPv4 oder IPv6)",
     "Ohne Angabe empfängt Palvex auf allen Adressen, über IPv6 und IPv4; 127.0.0.1 oder ::1 "
     "nur auf diesem Rechner, eine LAN-Adresse nur im lokalen Netz."},
    {"HttpsPort=ZAHL", "zweiter Port für HTTPS (TLS); 0 oder leer: aus",
     "Beide Ports geben dieselben Dateien mit denselben Regeln. Solange HTTPS läuft, leitet "
     "der HTTP-Port geschützte Ordner auf HTTPS um: Passwörter gehen nie im Klartext."},
    {"CertFile=DATEI", "Zertifikat (PEM, Kette dahinter); leer: selbst erzeugt",
     "Ohne Angabe erzeugt Palvex beim ersten Start ein selbstsigniertes Zertifikat "
     "(https-cert.pem und https-key.pem bei den Daten) und nennt seinen SHA-256-Fingerabdruck. "
     "Eine geänderte Datei gilt ab der nächsten Verbindung."},
    {"KeyFile=DATEI", "privater Schlüssel (PEM); leer: in CertFile", ""},
}};

// The intro of the settings section, wrapped like kDescription.
inline constexpr std::string_view kSettingsIntro =
    "Jede Einstellung ist ein Argument Schlüssel=Wert oder eine Zeile der Konfigurationsdatei; "
    "die Befehlszeile gewinnt über die Datei. Schlüssel gelten ohne Rücksicht auf Groß- und "
    "Kleinschreibung, ein leerer Wert ändert nichts.";

// The section has no entries and consists of this paragraph alone; "$" and "~" pass through Roff
// unchanged.
inline constexpr std::string_view kWhereFilesLive =
    "Die Konfiguration palvex.ini liegt neben dem Programm, wenn dessen Ordner beschreibbar ist, "
    "sonst in ~/.config/palvex/ ($XDG_CONFIG_HOME). Ebenso liegen der Root-Ordner WebRoot/ und "
    "die Chat-Protokolle neben dem Programm oder in ~/.local/share/palvex/ ($XDG_DATA_HOME). "
    "Vorlagen und Hilfeseiten kommen aus /usr/share/palvex/.";

inline constexpr std::string_view kExampleIntro =
    "Den Ordner ~/Public ohne Fenster an Port 8080 anbieten, und Palvex als Dienst des Benutzers "
    "einrichten und starten:";

// Shown unchanged in the help; in the manual the dashes of "--user" and "--now" become minus
// signs.
inline constexpr std::array<std::string_view, 2> kExample{
    "palvex -headless Port=8080 Root=$HOME/Public/",
    "systemctl --user enable --now palvex",
};

inline constexpr std::array<TUsageEntry, 6> kFiles{{
    {"/usr/bin/palvex", "das Programm", ""},
    {"/usr/lib/*/palvex/palvex-window.so", "das Fenster, nur geladen, wenn es gezeigt wird", ""},
    {"/usr/share/palvex/", "Vorlagen (System/Templates/) und Hilfeseiten (Help/DE/)", ""},
    {"~/.config/palvex/palvex.ini", "die Einstellungen", ""},
    {"~/.local/share/palvex/",
     "der Root-Ordner WebRoot/, bis ein anderer gewählt ist, die täglichen Chat-Protokolle "
     "und das selbst erzeugte HTTPS-Zertifikat (https-cert.pem, https-key.pem)",
     ""},
    {"/usr/lib/systemd/user/palvex.service", "Palvex ohne Fenster als Dienst des Benutzers", ""},
}};

// Manual only; the term "DISPLAY, WAYLAND_DISPLAY" names two variables in one entry.
inline constexpr std::array<TUsageEntry, 6> kEnvironment{{
    {"PALVEX_CAMERA", "Webcam wie beim Schalter -camera", ""},
    {"XDG_CONFIG_HOME", "Ordner der Konfiguration (Vorgabe ~/.config)", ""},
    {"XDG_DATA_HOME", "Ordner der Daten (Vorgabe ~/.local/share)", ""},
    {"DISPLAY, WAYLAND_DISPLAY", "ist eines gesetzt, öffnet sich das Fenster", ""},
    {"QT_QPA_PLATFORM", "gesetzt zählt es wie ein Bildschirm (etwa offscreen)", ""},
    {"HOME", "Grundlage der Ordner oben", ""},
}};

// These texts run past the 54 characters of a help line, which matters only if the section stops
// being ManualOnly; the Detail of SIGINT is printed as a second paragraph.
inline constexpr std::array<TUsageEntry, 2> kSignals{{
    {"SIGINT, SIGTERM",
     "Der Server nimmt keine Verbindung mehr an, laufende Übertragungen bekommen bis zu drei "
     "Sekunden, dann werden sie abgebrochen; die Chat-Protokolle werden geschrieben, und Palvex "
     "endet mit 0.",
     "Das Fenster schließt sich dabei ohne Rückfrage; ungespeicherte Einstellungen bleiben "
     "ungespeichert."},
    {"SIGPIPE", "wird nicht beachtet: eine geschlossene Ausgabe beendet den Server nicht", ""},
}};

// The terms are the exit codes as text; each has one Text and no Detail.
inline constexpr std::array<TUsageEntry, 2> kExitCodes{{
    {"0",
     "normales Ende, auch nach --help und --version; ebenso bei einem ungültigen Port, der mit "
     "einem Warnton und einer Zeile auf stderr den Start verhindert",
     ""},
    {"1",
     "die Konfigurationsdatei ist da, lässt sich aber nicht ganz lesen (Palvex startet dann "
     "nicht, mit und ohne Fenster); oder ohne Fenster: der Server konnte nicht starten (Port "
     "belegt oder nicht erlaubt)",
     ""},
}};

// The sixth field, true, marks the last four as ManualOnly, so their empty help titles are never
// printed. The first section has an empty Intro, which writes no line, and shows only literal
// lines.
inline constexpr std::array<TUsageSection, 10> kUsageSections{{
    {"Aufruf:", "ÜBERSICHT", "", {}, kSynopsis},
    {"Beschreibung:", "BESCHREIBUNG", kDescription, {}, {}},
    {"Schalter:", "SCHALTER", kSwitchesIntro, kSwitches, {}},
    {"Einstellungen (Schlüssel=Wert):", "EINSTELLUNGEN", kSettingsIntro, kSettings, {}},
    {"Konfiguration und Daten:", "KONFIGURATION UND DATEN", kWhereFilesLive, {}, {}},
    {"Beispiel:", "BEISPIEL", kExampleIntro, {}, kExample},
    {"", "DATEIEN", "", kFiles, {}, true},
    {"", "UMGEBUNG", "", kEnvironment, {}, true},
    {"", "SIGNALE", "", kSignals, {}, true},
    {"", "EXIT-STATUS", "", kExitCodes, {}, true},
}};

}  // namespace palvex

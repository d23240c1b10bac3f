#pragma once
// Texts both front ends show, the window and the headless program, kept in
// one place so that they stay alike.

#include <string>
#include <string_view>

namespace palvex {

inline constexpr std::string_view kServerStoppedText = "Server NICHT gestartet";
inline constexpr std::string_view kServerNotRunning = "Server läuft nicht";
inline constexpr std::string_view kRootMissingText = "Root-Pfad existiert nicht";
inline constexpr std::string_view kIniSaveFailed = "Fehler beim Speichern der .ini-Datei";
// On standard error, after a bell, when the port setting is no number.
inline constexpr std::string_view kInvalidPortLine = "palvex: invalid port, not started\n";

// "Server gestartet an Port 8080"
inline std::string ServerStartedText(int port) {
    return "Server gestartet an Port " + std::to_string(port);
}

// "Webserver an Port 8080 konnte nicht gestartet werden."
inline std::string StartFailedText(int port) {
    return "Webserver an Port " + std::to_string(port) + " konnte nicht gestartet werden.";
}

// "HTTPS an Port 8443"
inline std::string HttpsStartedText(int port) {
    return "HTTPS an Port " + std::to_string(port);
}

// "HTTPS NICHT gestartet: <reason>"; plain HTTP runs all the same.
inline std::string HttpsFailedText(std::string_view why) {
    return "HTTPS NICHT gestartet: " + std::string(why);
}

// "Zertifikat SHA-256: AB:12:..."
inline std::string FingerprintText(std::string_view fingerprint) {
    return "Zertifikat SHA-256: " + std::string(fingerprint);
}

// "Selbstsigniertes Zertifikat angelegt: <file>"
inline std::string CertificateMadeText(std::string_view file) {
    return "Selbstsigniertes Zertifikat angelegt: " + std::string(file);
}

}  // namespace palvex

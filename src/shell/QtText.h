#pragma once
// Texts between the core (UTF-8 std::string) and the toolkit (QString).

#include <QString>
#include <string>
#include <string_view>

namespace palvex {

inline QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string U8(const QString& text) {
    return text.toStdString();
}

}  // namespace palvex

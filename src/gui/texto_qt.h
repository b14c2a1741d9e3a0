// Windows-1252 texts of the agent <-> QString of the widgets.
#pragma once

#include <QString>
#include <string>

#include "support/texto.h"

namespace kv {

// Shown as one line: control characters in their visible form (see visivel()).
inline QString ParaQt(const std::string& texto) {
    return QString::fromStdString(utf8(visivel(texto)));
}

// A text of the agent's own lines (CR LF, CR or LF between them), each one cleaned.
inline QString ParaQtLinhas(const std::string& texto) {
    return QString::fromStdString(utf8(visivelLinhas(texto)));
}

inline std::string DoQt(const QString& texto) {
    return cp1252(texto.toStdString());
}

}  // namespace kv

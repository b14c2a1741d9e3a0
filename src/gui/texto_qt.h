// Windows-1252 texts of the agent <-> QString of the widgets.
#pragma once

#include <QString>
#include <string>

#include "support/texto.h"

namespace kv {

inline QString ParaQt(const std::string& texto) {
    return QString::fromStdString(utf8(texto));
}

inline std::string DoQt(const QString& texto) {
    return cp1252(texto.toStdString());
}

}  // namespace kv

// What the window tests share: one QApplication (main_gui.cpp), a program folder, keys.
#pragma once

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

// Texts in failure messages, as text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kv::teste_gui {

// A program folder of its own, removed at the end.
class Pasta {
  public:
    Pasta() {
        std::string modelo = (std::filesystem::temp_directory_path() / "kvgui-XXXXXX").string();
        if (mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp");
        caminho_ = modelo;
    }
    ~Pasta() {
        std::error_code e;
        std::filesystem::remove_all(caminho_, e);
    }
    Pasta(const Pasta&) = delete;
    Pasta& operator=(const Pasta&) = delete;

    std::string Caminho() const { return caminho_.string(); }
    std::string Arquivo(const std::string& nome) const { return (caminho_ / nome).string(); }
    // Owner-only, as the program folder's files are kept (a parameter file with a password
    // that others may read earns a warning).
    void Grava(const std::string& nome, const std::string& conteudo) const {
        std::ofstream(caminho_ / nome, std::ios::binary) << conteudo;
        std::filesystem::permissions(caminho_ / nome, std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_write);
    }

  private:
    std::filesystem::path caminho_;
};

// A key pressed and released on `alvo`, through the application as a real key would go.
inline void Tecla(QWidget* alvo, int tecla, const QString& texto = {}) {
    QKeyEvent aperta(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(alvo, &aperta);
    QKeyEvent solta(QEvent::KeyRelease, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(alvo, &solta);
}

// One short round of the event loop (events that arrive meanwhile are handled).
inline void Volta() {
    QEventLoop laco;
    QTimer::singleShot(5, &laco, &QEventLoop::quit);
    laco.exec();
}

// Lets events run until `pronto` holds, for at most `voltas` rounds; a bound for a broken
// program, not a measure of speed.
inline bool Espera(const std::function<bool()>& pronto, int voltas = 400) {
    for (int i = 0; i < voltas && !pronto(); ++i) Volta();
    return pronto();
}

// A few rounds of the event loop, for what is queued to settle.
inline void Assenta(int voltas = 10) {
    for (int i = 0; i < voltas; ++i) Volta();
}

}  // namespace kv::teste_gui

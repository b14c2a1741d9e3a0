// What the tests need to know or do that differs between the systems they run on (Linux, and
// Windows for the unit tests of the cross build).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv::teste {

// True when a read-only file does not stop this user from writing it (root on POSIX, and
// under Wine when it runs as root): tried once on a file of its own.
bool PermissoesNaoValem();

// A device on which every write fails as on a full disk ("/dev/full"); none on Windows.
std::optional<std::string> DispositivoCheio();

// Creates `arquivo` with `conteudo`, readable by its owner only or by other users as well
// (mode 600 or 644 on POSIX; on Windows an access list with the owner only, or with read for
// everyone).
void EscreveArquivoDoDono(const std::filesystem::path& arquivo, std::string_view conteudo,
                          bool outrosLeem);

// Asks this process to stop as its operator would: SIGTERM on POSIX; on Windows Ctrl+C in a
// console of its own (made at the first call).
void PedeParada();

// How a process that a second stop request ended has ended (for EXPECT_EXIT): killed by
// SIGTERM, or on Windows with the exit status of Ctrl+C.
std::function<bool(int)> TerminadoPorParada();

}  // namespace kv::teste

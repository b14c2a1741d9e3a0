// Whether a run recorded in the journal is still going on, in this process or in another one
// (the window and a `--service` may share a program folder).
//
// A run holds a lock on one byte of a small file beside the journal for as long as it goes;
// the byte is chosen by the run's identifier. The system drops the lock when the process ends,
// however it ends (killed, power cut), so a run without an end line whose byte is free has
// been interrupted. The journal asks only this file how the lock is taken, how a process is
// named and how a line is made durable; support/plataforma does it for each system. The same
// file holds the program folder's lock (TravaPasta), on a byte no run's mark uses.
#pragma once

#include <cstdio>
#include <string>

#include "support/plataforma.h"

namespace kv {

class MarcaExecucao {
  public:
    MarcaExecucao() = default;
    ~MarcaExecucao();
    MarcaExecucao(const MarcaExecucao&) = delete;
    MarcaExecucao& operator=(const MarcaExecucao&) = delete;

    // Marks the run `id` as going on; false when the lock file cannot be used (the journal
    // then cannot tell this run from an interrupted one, which only matters to another
    // process looking at it at the same time).
    bool Marca(const std::string& arquivoTrava, const std::string& id);
    // The run has ended (also done by the destructor).
    void Libera();

    // True when some process (this one included) holds the mark of the run `id`.
    static bool EmAndamento(const std::string& arquivoTrava, const std::string& id);

    // This process's number, for the run identifiers.
    static long Processo();
    // What was written to `arquivo` (already flushed) reaches the disk; false when it failed.
    static bool NoDisco(std::FILE* arquivo);

  private:
    plataforma::TravaDeByte trava_;
};

// One run per program folder at a time, whichever process starts it (the window and a
// `--service` on the same folder would drain the same queue at once): a lock on a byte of the
// same file that no run's mark can take, dropped by the system however the process ends.
class TravaPasta {
  public:
    TravaPasta() = default;
    TravaPasta(const TravaPasta&) = delete;
    TravaPasta& operator=(const TravaPasta&) = delete;

    // False when a run of this folder holds it (in this process or another). A lock file that
    // cannot be used at all (a folder nobody may write) stops no run: it goes on unguarded.
    bool Toma(const std::string& pastaPrograma);
    void Solta();

    // True when some run of the folder holds it.
    static bool Tomada(const std::string& pastaPrograma);

  private:
    plataforma::TravaDeByte trava_;
};

}  // namespace kv

// The headless modes: one synchronisation run (--run) and the weekly timetable without a
// window (--service). Progress goes to stderr, the outcome to stdout.
#pragma once

#include <string>

namespace kv {

// Exit codes of --run.
enum CodigoSaida {
    SaidaOK = 0,            // "Atualização OK"
    SaidaFalha = 1,         // "Falha na última Atualização": a database could not be opened
    SaidaErro = 2,          // an error ended the run part-way, or the portal refused records
    SaidaConfiguracao = 3,  // usage or configuration error: no run was attempted
    SaidaForaDePasso = 4,   // --verify: the portal differs from the payroll
    SaidaCancelada = 5,     // a stop request came before the export: nothing was exported
                            // (--verify: before the check was whole)
    SaidaPastaOcupada = 6   // another run of the program folder was going on: no run started
};

// Activation, then one run without confirmation. The last line on stdout is the status line
// followed by the counters ("Atualização OK - 12 Registros processados, 3 Inc, 4 Alt").
// A stop request (PedidoParada) during the export ends the run after the row in hand (exit 0,
// a cancelled run); before the export, or before the run, no row is exported (exit 5,
// "Atualização cancelada").
// `simulacao` (--dry-run): the run is rolled back at its end, KvNETw8.ini and the journal are
// left alone, and before the status line stdout gets per portal table the statements the run
// would have written and the queue rows it would have deleted. Same exit codes.
int AtualizaSemJanela(const std::string& pastaPrograma, const std::string& modo,
                      bool simulacao = false);

// Activation, then the one-second tick until SIGTERM or SIGINT; scheduled runs start at their
// minute. A signal during a run stops it after the row in progress. The configuration is read
// again whenever KvNETw8.ini changes.
// The whole portal against the payroll, without the queue (--verify, --resync).
struct OpcoesPassagem {
    bool Ressincroniza = false;  // --resync: write; otherwise only look (--verify)
    std::string Grupo;           // --group: one export group ("0", "1", "2", "5", "7")
    std::string Desde;           // --since AAAA-MM: monthly results and movements from then on
};
// --verify: the pass rolled back at its end; stdout gets per portal table the rows in step, to
// insert, to update, to delete and out of reach, the first keys of each kind, and a last line
// with the totals. Exit 0 in step, 4 not in step, 5 stopped before the check was whole, the
// other codes as --run. --resync: the same pass as a run (grouped commits, the journal, the
// outcome line and exit codes of --run), after the same table of what it wrote.
int PassagemSemJanela(const std::string& pastaPrograma, const std::string& modo,
                      const OpcoesPassagem& opcoes);

int ServicoSemJanela(const std::string& pastaPrograma, const std::string& modo);

}  // namespace kv

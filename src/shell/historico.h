// The run journal as data: what one run was (start, trigger, outcome, counts, failure lines),
// the journal's line format, the reader, and the texts that the window, the tray icon and
// `--history` show.
//
// The journal is a text file in the program folder (Windows-1252, CR LF lines like the
// agent's other files). Each line is
//
//   DD/MM/AAAA HH:MM:SS <TAB> run id <TAB> KIND <TAB> name=value <TAB> name=value ...
//
// KIND is INICIO (trigger and mode), BANCO (a database that could not be opened), RECUSA (a
// record a database refused), ERRO (the error that ended the run), AVISO (a message of a run
// nobody started by hand, which no dialog showed), FIM (outcome and counts), INTERROMPIDA
// (written by a later start for a run that never wrote its end) or OCUPADA (a run that did not
// start: another run of this program folder was going on; a line of its own, no INICIO).
// Values never hold a tab or a line break. A reader skips lines and names it does not know;
// an outcome it does not know is read as a failure.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/relogio.h"
#include "support/controles.h"

namespace kv {

// Who started a run.
enum class Gatilho {
    Programacao,  // the timetable, in the window
    Operador,     // "Atualizar"
    Run,          // kvnetw8 --run
    Servico,      // the timetable of kvnetw8 --service
    Resync,       // kvnetw8 --resync: the whole portal, without the queue
};

enum class Desfecho {
    EmAndamento,        // started and still going (in some process)
    OK,                 // "Atualização OK"
    Cancelada,          // "Atualização OK" after "Cancelar" or a stop request during the export:
                        // part of the queue handled, the rest left for the next run
    CanceladaAntes,     // "Atualização cancelada": stopped before the export, nothing exported
    BancoIndisponivel,  // a database could not be opened: nothing exported
    Erro,               // an error ended the export part-way
    Recusas,            // ran to its end, but records were refused (kept in the queue)
    Interrompida,       // never wrote its end: killed, power cut
    PastaOcupada,       // did not start: another run of this program folder was going on
};

// One failure line of a run.
struct OcorrenciaExecucao {
    enum class Tipo { Banco, Recusa, Erro };
    Tipo tipo = Tipo::Erro;
    std::string Banco;     // VardelD, VardelP, VardelN (empty when not known)
    std::string Arquivo;   // Banco: the database's path
    std::string Tabela;    // Recusa
    std::string Chave;     // Recusa: the record's condition
    std::string Mensagem;  // the reason, the database's message or the error
    friend bool operator==(const OcorrenciaExecucao&, const OcorrenciaExecucao&) = default;
};

struct ExecucaoRegistrada {
    std::string Id;
    DataHora Inicio;
    Gatilho gatilho = Gatilho::Operador;
    std::string Modo;  // the program's MODE argument
    Desfecho desfecho = Desfecho::EmAndamento;
    long Duracao = 0;  // seconds
    int Lidos = 0;     // queue rows the groups selected
    // Queue rows handled (each left the queue or was kept after its handling); -1 where the
    // journal does not say (written by an older version).
    int Tratados = -1;
    int Incluidos = 0, Alterados = 0, Recusados = 0;
    std::vector<std::pair<std::string, int>> LinhasPorGrupo;  // group code, queue rows
    std::vector<OcorrenciaExecucao> Falhas;
    std::vector<std::string> Avisos;  // messages of the run that no dialog showed

    bool Terminada() const { return desfecho != Desfecho::EmAndamento; }
    bool Falhou() const;  // a failure for the tray icon and the notifications
    // A run that started and ended (an interrupted one included): what "the last run" means
    // to the window, the tray and the notifications. A run that never started is not one.
    bool Concluida() const {
        return desfecho != Desfecho::EmAndamento && desfecho != Desfecho::PastaOcupada;
    }
    // Stopped part-way ("Cancelar", a stop request) or before its export.
    bool Cancelada() const {
        return desfecho == Desfecho::Cancelada || desfecho == Desfecho::CanceladaAntes;
    }
};

// ---- the journal's files ----
constexpr const char* NomeArquivoHistorico = "KvNETw8-historico.log";
// Beside it: the lock file that tells a run going on from an interrupted one.
constexpr const char* NomeTravaHistorico = "KvNETw8-historico.lock";
std::string ArquivoHistorico(const std::string& pastaPrograma);
std::string TravaHistorico(const std::string& pastaPrograma);
// Rotated files: "KvNETw8-historico.log.1" (newest) .. ".N".
std::string ArquivoHistoricoRodado(const std::string& pastaPrograma, int n);

// ---- lines ----
namespace linha_historico {
constexpr const char* Inicio = "INICIO";
constexpr const char* Banco = "BANCO";
constexpr const char* Recusa = "RECUSA";
constexpr const char* Erro = "ERRO";
constexpr const char* Aviso = "AVISO";
constexpr const char* Fim = "FIM";
constexpr const char* Interrompida = "INTERROMPIDA";
constexpr const char* Ocupada = "OCUPADA";
}  // namespace linha_historico

// A journal line (without its end) from the time, run id, kind and fields.
std::string MontaLinhaHistorico(const DataHora& quando, const std::string& id,
                                const std::string& tipo,
                                const std::vector<std::pair<std::string, std::string>>& campos);
std::string LinhaInicio(const ExecucaoRegistrada& e);
std::string LinhaOcorrencia(const DataHora& quando, const std::string& id,
                            const OcorrenciaExecucao& o);
std::string LinhaAviso(const DataHora& quando, const std::string& id, const std::string& texto);
std::string LinhaFim(const DataHora& quando, const ExecucaoRegistrada& e);
// The one line of a run that did not start (PastaOcupada).
std::string LinhaOcupada(const ExecucaoRegistrada& e);

// The runs a journal text holds, in the order they started. A run without an end stays
// EmAndamento here; LeHistorico decides whether it was interrupted.
std::vector<ExecucaoRegistrada> InterpretaHistorico(const std::string& texto);

// The last `maximo` runs of the journal of the program folder (rotated files included),
// oldest first. A run without an end line is EmAndamento while its process still holds it,
// otherwise Interrompida.
std::vector<ExecucaoRegistrada> LeHistorico(const std::string& pastaPrograma, std::size_t maximo);
// The same from the newest file back only as far as needed: the current file, then one rotated
// file more at a time, until `basta` is content with the runs read (or no file is left).
std::vector<ExecucaoRegistrada> LeHistoricoRecente(
    const std::string& pastaPrograma,
    const std::function<bool(const std::vector<ExecucaoRegistrada>&)>& basta);

// ---- texts (Windows-1252) ----
std::string TextoGatilho(Gatilho g);
std::string TextoDesfecho(Desfecho d);
// The status line's words and the counters, as `--run` prints them:
// "Atualização OK - 12 Registros processados, 3 Inc, 4 Alt". A cancelled run says so and
// counts what it handled: "Atualização cancelada (parcial) - 23026 de 230432 registros
// tratados, 207406 não tratados ficaram na fila, 3 Inc, 4 Alt".
std::string ResumoExecucao(const ExecucaoRegistrada& e);
// The counts alone, as the summary has them after its " - ".
std::string ContagemExecucao(const ExecucaoRegistrada& e);
// The status line colours: dark green for a run that ended well, red for a failure, black for
// a run that neither ended well nor failed (cancelled, not started, going on).
Cor CorExecucao(const ExecucaoRegistrada& e);
// Why a run did not start (PastaOcupada), Windows-1252.
const std::string& TextoPastaOcupada();
// "00:01:05".
std::string TextoDuracao(long segundos);
std::string TextoOcorrencia(const OcorrenciaExecucao& o);
// One line of `--history`.
std::string LinhaListaHistorico(const ExecucaoRegistrada& e);
// The columns of a run in the "Histórico" list: date, origin, outcome, records, Inc, Alt,
// refused, duration; the counts empty for a run that never wrote them.
struct ColunaHistorico {
    enum : std::size_t { Data, Origem, Resultado, Registros, Inc, Alt, Recusados, Duracao };
};
inline constexpr std::size_t ColunasHistorico = 8;
std::array<std::string, ColunasHistorico> ColunasListaHistorico(const ExecucaoRegistrada& e);
// The titles of those columns.
const std::array<std::string, ColunasHistorico>& TitulosHistorico();
// What the "Histórico" page shows of the selected run: what it was, its outcome, its failures
// and the messages no dialog showed.
std::string DetalhesExecucao(const ExecucaoRegistrada& e);

// `kvnetw8 --history`: the last `maximo` runs on `saida`, newest last, in UTF-8.
// Nothing on `saida` and one line on `erros` when the journal holds no run.
void MostraHistorico(const std::string& pastaPrograma, std::size_t maximo, std::FILE* saida,
                     std::FILE* erros);

}  // namespace kv

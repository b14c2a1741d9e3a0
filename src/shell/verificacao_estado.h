// `kvnetw8 --status`: the agent's health for a monitoring system (Nagios, Icinga, Zabbix,
// Checkmk ...), in the convention they all speak: one line, then the exit code 0 OK,
// 1 WARNING, 2 CRITICAL, 3 UNKNOWN, with measurements after a "|" as name=value[unit];warn;crit.
//
// It reads the run journal and its rotated files only, and asks whether a run is going on the
// way the journal's reader does (without taking any lock a run takes), so it may be called while
// a run goes on, as often as the monitoring system likes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/historico.h"
#include "shell/relogio.h"

namespace kv {

enum class EstadoMonitor { OK = 0, Alerta = 1, Critico = 2, Desconhecido = 3 };

struct OpcoesVerificacao {
    // No run went well for this long: WARNING, CRITICAL. Seconds. No warning limit: no warning
    // for the age; no critical limit: the one the timetable gives (LimiteCriticoPadrao).
    std::optional<long long> Alerta, Critico;
    bool Fila = false;  // --queue: count the change queue's rows too
};

struct ResultadoVerificacao {
    EstadoMonitor estado = EstadoMonitor::Desconhecido;
    std::string Linha;  // Windows-1252, one line
    int Codigo() const { return static_cast<int>(estado); }
};

// What the queue count gave: the rows, or why it could not be read.
struct ContagemFila {
    std::optional<long long> Linhas;
    std::string Erro;  // Windows-1252
};

// The state from the journal's runs (oldest first) at `agora`. `fila`: given when the queue was
// asked for. `critico`: seconds.
ResultadoVerificacao AvaliaExecucoes(const std::vector<ExecucaoRegistrada>& execucoes,
                                     const DataHora& agora, std::optional<long long> alerta,
                                     long long critico, const std::optional<ContagemFila>& fila);

// The critical age in seconds when none is given: twice the longest gap between two runs of the
// weekly timetable of KvNETw8.ini, or a day when it schedules none (or cannot be read).
long long LimiteCriticoPadrao(const std::string& pastaPrograma);
// The same from the timetable's day values ("SIM das 08:00 as 18:00 a cada 02:00 hrs"), Monday
// first; an empty value: a day without runs.
long long LimiteCriticoDaProgramacao(const std::vector<std::string>& dias);

// The rows of the change queue of the payroll data database, read as a run finds it
// (KvNETw8.ini, its group file, VardelD.INI) in a read-only transaction.
ContagemFila ContaFila(const std::string& pastaPrograma);

// The whole check of the program folder.
ResultadoVerificacao VerificaEstado(const std::string& pastaPrograma, const Relogio& relogio,
                                    const OpcoesVerificacao& opcoes);

}  // namespace kv

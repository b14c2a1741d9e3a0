// The run state shared by the run driver, the queue loops and every table routine.
//
// One instance lives as long as the program (owned by the agent, next to the window).
// Fields marked "at most N" are TextoLimitado<N>: they keep the first N bytes of what is
// assigned. Cancelado is set from the window's thread while the run works on another.
#pragma once

#include <atomic>
#include <string>

#include "engine/texto_limitado.h"

namespace kv {

struct ExportContext {
    // ---- statement target and current record ----
    // Written by the builder (Exportacao::Inicializa_Variaveis_NET and the deletes), cleared
    // when a queue row's work begins; read by the mappings and the refusal record.
    TextoLimitado<20> TabelaNet;
    std::string CondicaoWhere;
    std::string DescricaoRegistro;
    // The builder's last statement (a portal select, insert, update or delete).
    std::string CmdSQL;

    // ---- keys of the current queue row and values derived from them ----
    TextoLimitado<10> Codigo1, Codigo2, Codigo3, Codigo4, Codigo5, Codigo6;
    TextoLimitado<4> CodEmp;
    TextoLimitado<7> CodCad;
    TextoLimitado<8> AnoMes;
    TextoLimitado<8> CodFol;
    TextoLimitado<4> AnoRef;
    TextoLimitado<4> Sequen;
    TextoLimitado<4> CodVer;
    TextoLimitado<60> NomFun;
    bool CalculoCancelado = false;
    bool TrataEmpresa = false;
    bool FolhaPublicavel = false;
    // Payroll codes published on the web, each followed by a comma ("01,02,31,").
    std::string FolhasExpWeb;

    // ---- portal password rules, found with the portal's location at activation ----
    // What goes into the portal's SENHA column of companies (PSSEMP) and employees (PSSFUN).
    TextoLimitado<2> PSSEMP = "0";
    TextoLimitado<2> PSSFUN = "0";

    // ---- control flags ----
    // Whether the queue row in hand leaves the queue at its end: set when its work begins
    // (Exportacao::TrataLinha), cleared by a write of the builder and by a routine whose row
    // must wait for a later run (Exportacao::AguardaProximaExecucao).
    bool ExcluiFila = false;
    std::atomic<bool> Cancelado{false};

    // ---- counters (reset at the start of a run) ----
    int QtdeAlterados = 0;
    int QtdeIncluidos = 0;
    int QtdeLidos = 0;
    // Queue rows handled: each one left the queue or was kept after its handling. Less than
    // QtdeLidos when the run was cancelled (the rest waits for the next run).
    int QtdeTratados = 0;
    int Quant1 = 0;
    int Quant2 = 0;

    // ---- company answers, cached for a run ----
    TextoLimitado<4> EmpresaExpUltima = "&$}";
    bool EmpresaExpResultado = false;
    TextoLimitado<4> EmpresaDadosUltima = "&$}";
    TextoLimitado<8> AnoMesDadosUltimo = "&$}";
    TextoLimitado<4> TabJornada;
    TextoLimitado<4> TabFuncao;
};

}  // namespace kv

// The whole agent as one object: the window model, the data modules, the run state, the run
// driver and the timetable, wired together. The Qt window, the headless modes and the
// end-to-end tests all start from here.
#pragma once

#include <memory>
#include <string>

#include "engine/ExportContext.h"
#include "engine/exportacao.h"
#include "mappings/grupos.h"
#include "shell/atualizacao.h"
#include "shell/conexoes.h"
#include "shell/diario.h"
#include "shell/eventos_sistema.h"
#include "shell/kvuini.h"
#include "shell/programacao.h"
#include "shell/situacao.h"

namespace kv {

class Agente {
  public:
    Agente(Relogio& relogio, Mensagens& mensagens, std::string pastaPrograma, std::string modo);
    ~Agente();
    Agente(const Agente&) = delete;
    Agente& operator=(const Agente&) = delete;

    Tkvfini Janela;
    // The messages of the data modules and the export: the window's, but never a dialog
    // during a run nobody started by hand.
    ApresentadorDaExecucao ApresentadorExecucao;
    Mensagens MensagensExecucao;
    ExportContext Contexto;
    ConexoesAgente Conexoes;
    Exportacao Export;
    GruposExportacao Grupos;
    AtualizacaoNet Atualizacao;
    AgendaSemanal Agenda;
    // The run journal of the program folder.
    DiarioExecucoes Diario;
    // What the window and the tray tell of the last run and the one going on.
    SituacaoAgente Situacao;
    // Failed runs, and a run that ends well again, in the system's event log.
    RegistroEventosSistema EventosSistema;
};

}  // namespace kv

// The controls of the "Progresso" page that the export drives while it runs.
#pragma once

#include "support/controles.h"

namespace kv {

struct PainelExportacao {
    Formulario& Janela;  // repaint
    Rotulo& LbMensagem;
    Rotulo& LbIdent1;
    Rotulo& LbQuant1;
    Rotulo& LbNome1;
    Rotulo& LbIdent2;
    Rotulo& LbQuant2;
    Rotulo& LbNome2;
    Rotulo& LbRegAlt;
    Rotulo& LbRegInc;
    Barra& BrPerc1;
    Barra& BrPerc2;
};

}  // namespace kv

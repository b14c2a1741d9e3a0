#include "shell/conexoes.h"

#include <filesystem>
#include <stdexcept>

#include "shell/configuracao.h"
#include "shell/kvuini.h"
#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {

namespace {

constexpr const char* PortalPadrao = "vardeln.fdb";

void Acende(Luz& luz, bool aberta, const std::string& motivo, bool& conexoesOK) {
    luz.SetColor(aberta ? cores::Verde : cores::Amarelo);
    luz.SetDica(aberta ? std::string() : motivo);
    if (!aberta) conexoesOK = false;
}

void Apaga(Luz& luz) {
    luz.SetColor(cores::Vermelho);
    luz.SetDica({});
}

// A plain relative file name ("vardeln.fdb") is looked up in the program folder, whatever
// folder the agent was started from; "host:path" and absolute paths are used as written.
std::string NoPrograma(const std::string& pasta, const std::string& arquivo) {
    if (arquivo.empty() || arquivo.find(':') != std::string::npos) return arquivo;
    const std::filesystem::path p = plataforma::Caminho(arquivo);
    if (p.is_absolute()) return arquivo;
    return plataforma::TextoDoCaminho(plataforma::Caminho(pasta) / p);
}

}  // namespace

// The settings are read at every activation (Checa_Nome_ArqNet), once the program folder is
// known.
ConexoesAgente::ConexoesAgente(Tkvfini& janela, ExportContext& contexto)
    : ConexoesAgente(janela, contexto, janela.mensagens) {}

ConexoesAgente::ConexoesAgente(Tkvfini& janela, ExportContext& contexto, Mensagens& mensagens)
    : Kvmdad(mensagens, Ajustes),
      KvmNet(mensagens, Ajustes),
      KvmCad(Kvmdad, mensagens),
      KvmMov(Kvmdad, mensagens),
      KvmTab(Kvmdad, mensagens),
      janela_(janela),
      contexto_(contexto),
      mensagens_(mensagens) {}

void ConexoesAgente::FechaCursores() {
    Fecha_Cursores_Acessos(KvmCad, KvmMov, KvmTab, Kvmdad);
}

bool ConexoesAgente::ModoLocal(const std::string& modo) {
    return modo == "\\W" || modo == "/W";
}
bool ConexoesAgente::ModoRemotoArquivo(const std::string& modo) {
    return modo == "\\I" || modo == "/I";
}

LocalBanco ConexoesAgente::Local(const std::string& arquivo) const {
    return {janela_.PastaPrograma, janela_.BibliotecaCliente,
            NoPrograma(janela_.PastaPrograma, arquivo)};
}

void ConexoesAgente::Abrir_VardelD() {
    Kvmdad.ConectarVardelD(Local(janela_.ArquivoDados));
    Acende(janela_.StVardelD, Kvmdad.SGDBVardelD.Aberta(), Kvmdad.ErroVardelD, janela_.ConexoesOK);
}

void ConexoesAgente::Abrir_VardelP() {
    Kvmdad.ConectarVardelP(Local(janela_.ArquivoParametros));
    Acende(janela_.StVardelP, Kvmdad.SGDBVardelP.Aberta(), Kvmdad.ErroVardelP, janela_.ConexoesOK);
}

void ConexoesAgente::Abrir_VardelN() {
    try {
        KvmNet.ConectarVardelN(Local(janela_.ArquivoNet), SenhaNet);
    } catch (const std::exception& e) {
        // The portal could not be reached is the silent case (above, through ErroVardelN).
        // Here its parameter file is missing, or it opened but could not be brought to the
        // shape the export needs: an error of the run like any other, which says what failed
        // (a fault that recurs must not leave every run failing with nothing on screen).
        KvmNet.DesconectarVardelN();
        KvmNet.ErroVardelN = e.what();
        Acende(janela_.StVardelN, false, KvmNet.ErroVardelN, janela_.ConexoesOK);
        throw std::runtime_error(cp1252("Não foi possível preparar o banco do portal (VardelN): ") +
                                 e.what());
    }
    Acende(janela_.StVardelN, KvmNet.SGDBVardelN.Aberta(), KvmNet.ErroVardelN, janela_.ConexoesOK);
}

void ConexoesAgente::Fechar_VardelD() {
    Kvmdad.DesconectarVardelD();
    Apaga(janela_.StVardelD);
}
void ConexoesAgente::Fechar_VardelP() {
    Kvmdad.DesconectarVardelP();
    Apaga(janela_.StVardelP);
}
void ConexoesAgente::Fechar_VardelN() {
    KvmNet.DesconectarVardelN();
    Apaga(janela_.StVardelN);
}

void ConexoesAgente::RecarregaAjustes() {
    Ajustes = AjustesLocais::Carrega(janela_.PastaPrograma);
    if (!avisosMostrados_ && !Ajustes.Avisos.empty()) {
        avisosMostrados_ = true;
        for (const auto& aviso : Ajustes.Avisos) mensagens_.Mostra_Mensagem(aviso, "S");
    }
}

void ConexoesAgente::Checa_Nome_ArqNet() {
    RecarregaAjustes();
    const std::string& modo = janela_.ModoExecucao;
    std::string& arquivoNetLocal = janela_.ArquivoNetLocal;
    std::string& arquivoNet = janela_.ArquivoNet;
    bool daFolha = false;  // ARQNET, from the payroll database

    if (ModoRemotoArquivo(modo)) {
        if (arquivoNetLocal.empty()) arquivoNetLocal = PortalPadrao;
        arquivoNet = arquivoNetLocal;
    } else if (ModoLocal(modo)) {
        if (arquivoNetLocal.empty()) arquivoNetLocal = PortalPadrao;
    } else {
        Abrir_VardelD();
        if (!Kvmdad.SGDBVardelD.Aberta())  // the light is yellow already
            throw std::runtime_error(cp1252("Não foi possível abrir ") + janela_.ArquivoDados +
                                     "#" + Kvmdad.ErroVardelD);
        std::string parametros;
        try {
            Kvmdad.abre_kvwgerG();
            if (Kvmdad.kvwgerG.cursor.Locate("IDENTI", {"SYSNET1"}))
                parametros = Kvmdad.kvwgerG.cursor.Campo("INFORM1");
            Kvmdad.fecha_kvwgerG();
        } catch (...) {
            Kvmdad.fecha_kvwgerG();
            Fechar_VardelD();
            throw;
        }
        arquivoNet = ler_inform(parametros, "ARQNET");
        daFolha = !arquivoNet.empty();
        contexto_.PSSEMP = ler_inform(parametros, "PSSEMP");
        contexto_.PSSFUN = ler_inform(parametros, "PSSFUN");
        if (arquivoNet.empty())
            arquivoNet = arquivoNetLocal.empty() ? PortalPadrao : arquivoNetLocal;
        Fechar_VardelD();
    }
    if (contexto_.PSSEMP.empty()) contexto_.PSSEMP = "0";
    if (contexto_.PSSFUN.empty()) contexto_.PSSFUN = "0";

    if (ModoLocal(modo)) {
        arquivoNet = arquivoNetLocal;
        SenhaNet = Ajustes.SenhaNetLocal;
    } else {
        // The portal's login goes to the server ServidorNet names: a payroll value must not
        // send it elsewhere (a "host:" or another path in ARQNET would).
        if (daFolha && !Ajustes.ServidorNet.empty() && !NomeSimplesDeArquivo(arquivoNet))
            throw std::runtime_error(
                cp1252("ARQNET inválido (SYSNET1 em KVWGER): \"") + arquivoNet +
                cp1252("\". Com ServidorNet definido, ARQNET deve ser só o nome do arquivo do "
                       "portal, sem ':', '/', '\\' nem '..'."));
        arquivoNet = Ajustes.ServidorNet + minusculas(arquivoNet);
        SenhaNet = Ajustes.SenhaNetRemota;
    }
}

bool ConexoesAgente::NomeSimplesDeArquivo(std::string_view nome) {
    return !nome.empty() && nome.find_first_of(":/\\") == std::string_view::npos &&
           nome.find("..") == std::string_view::npos;
}

}  // namespace kv

// What reaches the system's event log: every failed run, the first run that ends well after a
// failure (the journal telling what came before the process started), nothing for cancelled
// runs or runs that did not start, and never a password.
#include "shell/eventos_sistema.h"

#include <gtest/gtest.h>

#include <vector>

#include "shell/historico.h"
#include "support/banco_teste.h"
#include "support/plataforma.h"
#include "support/texto.h"

namespace kv {
namespace {

using plataforma::TipoEvento;
using teste::PastaTemporaria;
using D = Desfecho;

// One call of the callback, kept for the checks. The text is already UTF-8, so it can be compared
// with the literals of this file.
struct Evento {
    TipoEvento tipo;
    plataforma::IdEvento id;
    std::string texto;  // UTF-8
};

// Builds run number n, which also sets its second: n = 1 gives the Id "20250610-140011-7-1" and a
// start at 14:00:11. Keep n below 50, or the second passes 59.
ExecucaoRegistrada Execucao(int n, Desfecho d) {
    ExecucaoRegistrada e;
    e.Id = "20250610-1400" + std::to_string(10 + n) + "-7-" + std::to_string(n);
    e.Inicio = DataHora{2025, 6, 10, 14, 0, 10 + n};
    e.gatilho = Gatilho::Servico;
    e.desfecho = d;
    // Falhou() is asked of the record itself, so the outcome has to be set before this point.
    if (e.Falhou())
        e.Falhas.push_back({OcorrenciaExecucao::Tipo::Banco,
                            "VardelN",
                            "portal.fdb",
                            {},
                            {},
                            "connection refused"});
    return e;
}

// Collects what the registry under test sends out. The callback holds this object's address, so a
// Registro must stay where it was built and not be copied or moved.
struct Registro {
    // The list is captured by value: the parameter is gone once the constructor returns, while the
    // function lives on inside registro.
    explicit Registro(const std::string& pasta, std::vector<std::string> segredos = {})
        : registro(
              pasta, [segredos] { return segredos; },
              [this](TipoEvento t, plataforma::IdEvento id, const std::string& texto) {
                  eventos.push_back({t, id, utf8(texto)});
              }) {}
    // Declared before registro, so it is built first and destroyed last, and the callback has a
    // vector to write to for as long as registro exists.
    std::vector<Evento> eventos;
    RegistroEventosSistema registro;
};

TEST(EventosSistema, FailuresAlwaysAndTheRunThatWorksAgainOnce) {
    const auto E = TipoEvento::Erro;
    const auto I = TipoEvento::Informacao;
    struct Caso {
        const char* nome;
        std::vector<Desfecho> jornal;  // runs of earlier processes, in the journal
        std::vector<Desfecho> execucoes;
        std::vector<TipoEvento> esperados;
    } casos[] = {
        {"runs that end well say nothing", {}, {D::OK, D::OK}, {}},
        {"a failure that repeats is written each time",
         {},
         {D::BancoIndisponivel, D::Erro, D::Recusas},
         {E, E, E}},
        {"the run after a failure that ends well, once", {}, {D::Erro, D::OK, D::OK}, {E, I}},
        {"cancelled and not started runs tell neither",
         {},
         {D::Erro, D::Cancelada, D::CanceladaAntes, D::PastaOcupada, D::OK},
         {E, I}},
        {"a failure in the journal: the first run that ends well says so",
         {D::OK, D::BancoIndisponivel, D::Cancelada},
         {D::OK},
         {I}},
        {"an interrupted run in the journal is a failure", {D::Interrompida}, {D::OK}, {I}},
        {"a journal that ended well: nothing", {D::Erro, D::OK}, {D::OK}, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new folder for each case, so that no case finds the journal of the one before.
        const PastaTemporaria pasta("kveventos");
        const std::string p = plataforma::TextoDoCaminho(pasta.Caminho());
        std::string jornal;
        // Counts on through both loops, so the journal's runs and the new ones have different Ids
        // and rising start times.
        int n = 0;
        for (const Desfecho d : c.jornal) {
            const auto e = Execucao(++n, d);
            jornal += LinhaInicio(e) + "\r\n";
            // An interrupted run is one with a start line and no end line.
            if (d != D::Interrompida) jornal += LinhaFim(e.Inicio, e) + "\r\n";
        }
        if (!jornal.empty()) teste::EscreveArquivo(pasta / NomeArquivoHistorico, jornal);

        // Built only after the journal is on disk, as in a process that starts after those runs.
        Registro r(p);
        for (const Desfecho d : c.execucoes) r.registro.FimAtualizacao(Execucao(++n, d));
        std::vector<TipoEvento> tipos;
        for (const auto& e : r.eventos) {
            tipos.push_back(e.tipo);
            EXPECT_EQ(e.id,
                      e.tipo == E ? plataforma::EventoFalha : plataforma::EventoVoltouAFuncionar);
            EXPECT_NE(e.texto.find(e.tipo == E ? "Falha na última Atualização\n"
                                               : "As atualizações voltaram a funcionar."),
                      std::string::npos)
                << e.texto;
            EXPECT_NE(e.texto.find("Pasta do programa: " + utf8(p)), std::string::npos) << e.texto;
        }
        // Comparing the whole list checks number and order too: for Erro, OK, OK a second
        // Informacao would fail here.
        EXPECT_EQ(tipos, c.esperados);
    }
}

TEST(EventosSistema, TheFailureAndItsReasonsWithoutThePasswords) {
    const PastaTemporaria pasta("kveventos");
    Registro r(plataforma::TextoDoCaminho(pasta.Caminho()), {"", "s3nh@", "portal#2"});
    auto e = Execucao(1, D::Erro);
    // Replaces the failure made by Execucao. One password comes twice in a message, so masking
    // just its first occurrence would fail.
    e.Falhas = {
        {OcorrenciaExecucao::Tipo::Banco,
         "VardelN",
         "portal.fdb",
         {},
         {},
         "login s3nh@ refused, s3nh@ again"},
        {OcorrenciaExecucao::Tipo::Erro, {}, {}, {}, {}, cp1252("senha portal#2 inválida")}};
    r.registro.FimAtualizacao(e);
    // Stops the test here if there is no event, since the next line reads the first one.
    ASSERT_EQ(r.eventos.size(), 1u);
    const std::string& t = r.eventos[0].texto;
    for (const std::string& parte :
         {utf8(ResumoExecucao(e)), std::string("login **** refused, **** again"),
          std::string("senha **** inválida"), std::string("Início: 10/06/2025 14:00:11")})
        EXPECT_NE(t.find(parte), std::string::npos) << parte << "\n" << t;
    // Searches the whole text, so a password left outside the masked messages is found as well.
    EXPECT_EQ(t.find("s3nh@"), std::string::npos) << t;
    EXPECT_EQ(t.find("portal#2"), std::string::npos) << t;
}

}  // namespace
}  // namespace kv

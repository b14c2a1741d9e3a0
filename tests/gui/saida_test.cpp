// The Qt window on a real program folder, its run on the worker thread: leaving the program in
// the middle of a run.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "ambiente_gui.h"
#include "gui/dialogos.h"
#include "gui/executor_qt.h"
#include "gui/janela_principal.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste_gui::Espera;

class SaidaGuiTest : public ::testing::Test {
protected:
    void Abre() {
        programa.Msg.TrocaApresentador(apresentador);
        agente = programa.NovoAgente();
        agente->Atualizacao.Executa = [this](std::function<void()> t, std::function<void()> c) {
            executor.Executa(std::move(t), std::move(c));
        };
        janela = std::make_unique<JanelaPrincipal>(agente->Janela);
        apresentador.DefineJanela(janela.get());
        QObject::connect(janela.get(), &JanelaPrincipal::Encerrado, [this] {
            // What the program finds when it ends.
            ++encerrado;
            executandoAoEncerrar = agente->Janela.Executando;
            portalAbertoAoEncerrar = agente->Conexoes.KvmNet.SGDBVardelN.Aberta();
            ultAoEncerrar =
                teste::LeArquivo(programa.Pasta() / "KvNETw8.ini").find("ULT=15/03/2024 10:00") !=
                std::string::npos;
        });
        janela->show();
        janela->activateWindow();
        ASSERT_TRUE(Espera([this] { return agente->Janela.Caption() == Tkvfini::CaptionPrograma; }));
    }
    void TearDown() override {
        // Never leave the run's thread waiting on a dialog: the executor waits for it.
        for (DialogoMensagem* d :
             {static_cast<DialogoMensagem*>(&apresentador.Mensagem()),
              static_cast<DialogoMensagem*>(&apresentador.Confirmacao())})
            if (d->isVisible()) d->reject();
        Espera([this] { return !executor.Ocupado(); }, 4000);
    }
    std::size_t Fila() {
        return programa.Dados.Conecta().Selecionar("SELECT * FROM KVWNET").RecordCount();
    }

    teste::ProgramaTeste programa;
    ApresentadorQt apresentador;
    ExecutorQt executor;
    std::unique_ptr<Agente> agente;
    std::unique_ptr<JanelaPrincipal> janela;
    int encerrado = 0;
    bool executandoAoEncerrar = true;
    bool portalAbertoAoEncerrar = true;
    bool ultAoEncerrar = false;
};

// Closed while the databases open and the run waits on a message of its own (the portal's
// version upgrade), or in the middle of a group: the run stops, concludes (connections
// closed, ULT saved, status shown), and only then does the program end; nothing hangs.
TEST_F(SaidaGuiTest, FecharDuranteAAtualizacaoConcluiEDepoisEncerra) {
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        std::function<bool()> momento;  // when the window is closed
        ResultadoAtualizacao resultado;
        bool filaIntacta;
    };
    const Caso casos[] = {
        {"abrindo os bancos, com uma mensagem na tela",
         [this] {
             programa.Portal.Executa({"DELETE FROM KVWBCO",
                                      "INSERT INTO KVWBCO (IDENTI, DADOS1) VALUES ('VERSAO', "
                                      "'010105')"});
         },
         [this] { return apresentador.Mensagem().isVisible(); }, ResultadoAtualizacao::Interrompida,
         true},
        {"no meio de um grupo", [] {},
         [this] { return agente->Janela.LbNome2.Caption().starts_with("CODBAN"); },
         ResultadoAtualizacao::OK, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        programa.Dados.Executa(
            {"DELETE FROM KVWNET", "DELETE FROM KVTBCO",
             "INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
             "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
             "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001'); I = I + 1; "
             "END END"});
        teste::EscreveArquivo(programa.Pasta() / "KvNETw8.ini", programa.ArquivoIni());
        caso.prepara();
        encerrado = 0;
        Abre();
        agente->Atualizacao.Atualiza_NET();
        ASSERT_TRUE(agente->Janela.Executando);
        // Locked from the first step: Esc belongs to "Cancelar".
        EXPECT_EQ(agente->Janela.BotaoCancelamento(), "BtCancelar");
        EXPECT_FALSE(agente->Janela.BtSaida.Enabled());
        // From a timer, as a person would: the run's message holds a loop of its own.
        bool fechou = false;
        QElapsedTimer desde;
        QTimer acao;
        QObject::connect(&acao, &QTimer::timeout, [&] {
            if (!fechou && caso.momento()) {
                fechou = true;
                desde.start();
                janela->close();
            } else if (fechou && desde.elapsed() > 5000 && apresentador.Mensagem().isVisible()) {
                ADD_FAILURE() << "the run's message stayed on screen";
                apresentador.Mensagem().reject();
            }
        });
        acao.start(5);
        ASSERT_TRUE(Espera([&] { return encerrado > 0; }, 6000)) << "the program never ends";
        acao.stop();
        EXPECT_TRUE(fechou);
        EXPECT_EQ(encerrado, 1);
        EXPECT_FALSE(executandoAoEncerrar);
        EXPECT_FALSE(portalAbertoAoEncerrar);
        EXPECT_TRUE(ultAoEncerrar);
        EXPECT_FALSE(apresentador.Mensagem().isVisible());
        EXPECT_EQ(agente->Atualizacao.Resultado(), caso.resultado);
        EXPECT_EQ(agente->Janela.LbStatus.Caption(), TextoResultado(caso.resultado));
        if (caso.filaIntacta)
            EXPECT_EQ(Fila(), 5000u);
        else
            EXPECT_GT(Fila(), 0u);
        janela.reset();
        agente.reset();
    }
}

}  // namespace
}  // namespace kv

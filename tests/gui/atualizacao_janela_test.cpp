// The Qt window on a real program folder, its run on the worker thread: starting a run from the
// confirmation, and leaving the program in the middle of one.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ambiente_gui.h"
#include "gui/dialogos.h"
#include "gui/executor_qt.h"
#include "gui/janela_principal.h"
#include "gui/texto_qt.h"
#include "shell/historico.h"
#include "support/programa_teste.h"
#include "support/servidor_retido.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste_gui::Espera;

class AtualizacaoGuiTest : public ::testing::Test {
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
        // Shown and activated once (its first activation done).
        ASSERT_TRUE(Espera([this] { return janela->isActiveWindow(); }));
        teste_gui::Assenta();
    }
    void TearDown() override {
        // Never leave the run's thread waiting on a dialog: the executor waits for it.
        for (DialogoMensagem* d : {static_cast<DialogoMensagem*>(&apresentador.Mensagem()),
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
TEST_F(AtualizacaoGuiTest, FecharDuranteAAtualizacaoConcluiEDepoisEncerra) {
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
         [this] { return apresentador.Mensagem().isVisible(); }, ResultadoAtualizacao::Cancelada,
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

// "Sim" closes the confirmation over the window: the activation runs then, before the run
// starts, so a timetable edited and not saved goes back to the stored one and the run never
// saves it.
TEST_F(AtualizacaoGuiTest, SimAtivaAJanelaAntesDeAtualizar) {
    teste::EscreveArquivo(
        programa.Pasta() / "KvNETw8.ini",
        programa.ArquivoIni() + "QUA=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n");
    Abre();
    // As on a desktop, the window system gives the activation back to the window only after
    // the dialog's call has returned (the offscreen platform does it within the call).
    struct AtivacaoTardia : QObject {
        bool eventFilter(QObject* alvo, QEvent* evento) override {
            if (evento->type() != QEvent::WindowActivate || repassando) return false;
            QTimer::singleShot(100, this, [this, alvo = QPointer<QObject>(alvo)] {
                if (alvo == nullptr) return;
                repassando = true;
                QEvent ativa(QEvent::WindowActivate);
                QApplication::sendEvent(alvo, &ativa);
                repassando = false;
            });
            return true;
        }
        bool repassando = false;
    } tardia;
    janela->installEventFilter(&tardia);
    std::string noInicio;
    agente->Export.Grupos.insert(
        agente->Export.Grupos.begin(),
        {"antes", [&] { noInicio = agente->Janela.Dia("QUA").EdDas.Text(); }});
    janela->findChild<QTabWidget*>("Pagina")->setCurrentIndex(Tkvfini::Programacao);
    auto* campo = janela->findChild<QLineEdit*>("EdDasQUA");
    campo->setFocus();
    campo->selectAll();
    for (const char* t : {"0", "7", ":", "3", "0"}) teste_gui::Tecla(campo, Qt::Key_0, t);
    ASSERT_EQ(agente->Janela.Dia("QUA").EdDas.Text(), "07:30");

    QTimer sim;
    QObject::connect(&sim, &QTimer::timeout, [this] {
        if (apresentador.Confirmacao().isVisible()) apresentador.Confirmacao().BTSIM->click();
    });
    sim.start(5);
    janela->findChild<QPushButton*>("BtAtualizar")->click();
    ASSERT_TRUE(Espera(
        [this] {
            return agente->Atualizacao.Resultado() != ResultadoAtualizacao::Nenhum &&
                   !executor.Ocupado();
        },
        4000));
    sim.stop();
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK)
        << utf8(agente->Atualizacao.Erro());
    EXPECT_EQ(noInicio, "08:00");
    const std::string ini = teste::LeArquivo(programa.Pasta() / "KvNETw8.ini");
    EXPECT_NE(ini.find("QUA=SIM das 08:00 as 18:00 a cada 02:00 hrs"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("07:30"), std::string::npos) << ini;
    janela->removeEventFilter(&tardia);
}

// A lasting refusal (a portal trigger refusing bank 237), a run every minute, nobody at the
// machine: every scheduled minute runs, none waits on a message (the outcome goes to the status
// line, the warning line and the journal), and the window shows no dialog. A run started with
// "Atualizar" still shows its message.
TEST_F(AtualizacaoGuiTest, RecusaDuradouraNaoParaAsAtualizacoesProgramadas) {
    programa.Dados.Executa(
        {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('237', 'BANCO')",
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '237')"});
    programa.Portal.Executa({"CREATE EXCEPTION RECUSADO 'banco 237 recusado'",
                             "CREATE TRIGGER RECUSA_237 FOR KVTBCO BEFORE INSERT OR UPDATE AS "
                             "BEGIN IF (NEW.CODBAN = '237') THEN EXCEPTION RECUSADO; END"});
    std::string ini = programa.ArquivoIni();
    for (const char* dia : {"SEG", "TER", "QUA", "QUI", "SEX", "SAB", "DOM"})
        ini += std::string(dia) + "=SIM das 00:00 as 23:59 a cada 00:01 hrs\r\n";
    teste::EscreveArquivo(programa.Pasta() / "KvNETw8.ini", ini);
    programa.Relogio.Ajusta(DataHora{2024, 3, 15, 10, 0, 30});
    Abre();
    ASSERT_EQ(agente->Janela.LbHoraProxAtu.Caption(), "10:01");
    // Nobody answers: a dialog on screen for long is a run waiting on it.
    bool dialogo = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (apresentador.Mensagem().isVisible()) {
            dialogo = true;
            apresentador.Mensagem().reject();
        }
    });
    vigia.start(3000);
    const auto execucoes = [this] { return LeHistorico(programa.Pasta().string(), 100); };
    for (int minuto = 1; minuto <= 3; ++minuto) {
        SCOPED_TRACE(minuto);
        programa.Relogio.Ajusta(DataHora{2024, 3, 15, 10, minuto, 0});
        EXPECT_TRUE(Espera(
            [&] {
                const auto h = execucoes();
                return h.size() == static_cast<std::size_t>(minuto) && h.back().Terminada() &&
                       !executor.Ocupado();
            },
            // Generous: the wait ends as soon as the run is journalled, and a busy machine
            // must not fail it.
            20000));
        teste_gui::Assenta();
    }
    vigia.stop();
    EXPECT_FALSE(dialogo);
    const auto h = execucoes();
    ASSERT_EQ(h.size(), 3u);
    for (const auto& e : h) {
        EXPECT_EQ(e.gatilho, Gatilho::Programacao);
        EXPECT_EQ(e.desfecho, Desfecho::Recusas);
    }
    EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Falha na última Atualização"));
    const std::string aviso = agente->Janela.LbAviso.Caption();
    EXPECT_TRUE(aviso.starts_with("10:03 1 registro(s) recusado(s) ficaram na fila - ")) << aviso;
    EXPECT_NE(aviso.find("banco 237 recusado"), std::string::npos) << aviso;

    // "Atualizar": the operator is there, and sees the refusal.
    std::string visto;
    QTimer operador;
    QObject::connect(&operador, &QTimer::timeout, [&] {
        if (apresentador.Confirmacao().isVisible()) apresentador.Confirmacao().BTSIM->click();
        if (apresentador.Mensagem().isVisible()) {
            visto = DoQt(apresentador.Mensagem().LbMensagem1->text());
            apresentador.Mensagem().reject();
        }
    });
    operador.start(5);
    programa.Relogio.Ajusta(DataHora{2024, 3, 15, 10, 3, 30});
    janela->findChild<QPushButton*>("BtAtualizar")->click();
    EXPECT_TRUE(Espera([&] { return !visto.empty(); }, 3000));
    operador.stop();
    EXPECT_EQ(visto, "1 registro(s) recusado(s) ficaram na fila");
}

// The payroll server accepts the activation's connection and then says nothing (frozen): the
// activation waits on it, the window does not. Its clock goes on, its timer ticks; once the
// server gives up, the activation says why. (A watchdog lets the server go after 15 s, for a
// window that waits with it.)
TEST(AtivacaoGui, UmBancoQueNaoRespondeNaoParaAJanela) {
    teste::ServidorRetido retido;
    teste_gui::Pasta pasta;
    pasta.Grava("KvNETw8.ini", "IDEGRU=" + pasta.Arquivo("grupo.txt") + "\r\nMIN=00:05\r\n");
    pasta.Grava("grupo.txt", "ARQDAD=127.0.0.1/" + std::to_string(retido.Porta()) +
                                 ":/nada/VardelD.FDB\r\nARQPAR=/nada/VardelP.FDB\r\n");
    pasta.Grava("VardelD.INI", "User_Name=SYSDBA\r\nPassword=x\r\nSQLDialect=1\r\n");
    RelogioFixo relogio{DataHora{2024, 3, 15, 10, 0, 0}};
    ApresentadorRoteiro roteiro;
    Mensagens mensagens{roteiro};
    Agente agente(relogio, mensagens, pasta.Caminho(), "\\W");
    // Lets the server go after 15 s, or at the end.
    struct Vigia {
        explicit Vigia(teste::ServidorRetido& r) : retido(r) {}
        teste::ServidorRetido& retido;
        std::atomic<bool> liberado{false};
        std::mutex m;
        std::condition_variable cv;
        bool fim = false;
        std::thread t{[this] {
            std::unique_lock l(m);
            cv.wait_for(l, std::chrono::seconds(15), [this] { return fim; });
            liberado = true;
            retido.Libera();
        }};
        ~Vigia() {
            {
                std::lock_guard l(m);
                fim = true;
            }
            cv.notify_all();
            t.join();
        }
    } vigia(retido);
    JanelaPrincipal janela(agente.Janela);
    janela.show();
    janela.activateWindow();
    ASSERT_TRUE(Espera([&] { return retido.Aceitas() > 0; }, 4000));
    relogio.Ajusta(DataHora{2024, 3, 15, 10, 0, 5});
    auto* hora = janela.findChild<QLabel*>("LbHora");
    ASSERT_NE(hora, nullptr);
    EXPECT_TRUE(Espera([&] { return hora->text() == "10:00:05"; }, 1000));
    EXPECT_FALSE(vigia.liberado)
        << "the window's clock stood still while the server did not answer";
    EXPECT_TRUE(agente.Janela.Ativando());

    retido.Libera();
    EXPECT_TRUE(Espera([&] { return !agente.Janela.Ativando(); }, 2000));
    ASSERT_EQ(roteiro.Exibidas.size(), 1u);
    EXPECT_NE(roteiro.Exibidas[0].Texto.find(cp1252("Falha ao ler as folhas publicadas na web")),
              std::string::npos)
        << roteiro.Exibidas[0].Texto;
}

// Switching to another program and back is no activation: unsaved edits and the page in view
// stay, and no database is opened.
TEST_F(AtualizacaoGuiTest, OutroProgramaEVoltaNaoReativa) {
    teste::EscreveArquivo(
        programa.Pasta() / "KvNETw8.ini",
        programa.ArquivoIni() + "SEG=SIM das 08:00 as 18:00 a cada 02:00 hrs\r\n");
    Abre();
    auto* paginas = janela->findChild<QTabWidget*>("Pagina");
    paginas->setCurrentIndex(Tkvfini::Programacao);
    agente->Janela.Dia("SEG").EdDas.SetText("07:00");
    for (int i = 0; i < 2; ++i) {
        QEvent sai(QEvent::WindowDeactivate);
        QApplication::sendEvent(janela.get(), &sai);
        QEvent volta(QEvent::WindowActivate);
        QApplication::sendEvent(janela.get(), &volta);
        teste_gui::Assenta();
    }
    EXPECT_EQ(agente->Janela.Dia("SEG").EdDas.Text(), "07:00");
    EXPECT_EQ(paginas->currentIndex(), Tkvfini::Programacao);
    EXPECT_EQ(agente->Janela.Pagina(), Tkvfini::Programacao);
}

}  // namespace
}  // namespace kv

// The run journal in the window: the "Histórico" page, the last run on "Principal", and the
// notification-area icon that follows the runs (state, icon, tooltip, balloons).
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeWidget>
#include <filesystem>

#include "ambiente_gui.h"
#include "gui/bandeja.h"
#include "gui/executor_qt.h"
#include "gui/janela_principal.h"
#include "gui/pagina_historico.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using teste::ProgramaTeste;
using teste_gui::Espera;

constexpr int PaginaHistoricoIndice = 4;

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class HistoricoGuiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        programa.Dados.Executa(
            {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO')",
             "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001')"});
        agente = programa.NovoAgente();
    }
    void TearDown() override {
        if (executor && executor->Ocupado()) agente->Atualizacao.BtCancelarClick();
        bandeja.reset();
        janela.reset();
        executor.reset();
    }
    void PortalFora() { fs::rename(programa.Portal.Arquivo(), programa.Pasta() / "guardado.fdb"); }
    void PortalDeVolta() {
        fs::rename(programa.Pasta() / "guardado.fdb", programa.Portal.Arquivo());
    }
    void AbreJanela() {
        janela = std::make_unique<JanelaPrincipal>(agente->Janela);
        janela->show();
    }
    // Runs as the window does: the databases on a thread of their own.
    void NaThread() {
        executor = std::make_unique<ExecutorQt>();
        agente->Atualizacao.Executa = [this](std::function<void()> t, std::function<void()> c) {
            executor->Executa(std::move(t), std::move(c));
        };
    }
    // One run, to its end.
    void Roda(bool agendada = false) {
        agente->Atualizacao.Atualiza_NET(agendada);
        ASSERT_TRUE(Espera([this] { return !agente->Janela.Executando; }, 4000));
    }
    QStringList Dica() const { return bandeja->Dica().split('\n'); }

    ProgramaTeste programa;
    std::unique_ptr<Agente> agente;
    std::unique_ptr<ExecutorQt> executor;
    std::unique_ptr<JanelaPrincipal> janela;
    std::unique_ptr<Bandeja> bandeja;
};

TEST_F(HistoricoGuiTest, PageListsTheRunsMadeBeforeTheWindowOpened) {
    Roda(true);
    PortalFora();
    Roda();
    PortalDeVolta();

    AbreJanela();
    auto* paginas = janela->findChild<QTabWidget*>("Pagina");
    ASSERT_NE(paginas, nullptr);
    EXPECT_EQ(paginas->tabText(PaginaHistoricoIndice), Q("Histórico"));
    EXPECT_EQ(paginas->widget(PaginaHistoricoIndice), janela->Historico());
    auto* lista = janela->findChild<QTreeWidget*>("LvHistorico");
    ASSERT_NE(lista, nullptr);
    ASSERT_EQ(lista->topLevelItemCount(), 2);

    // Newest first: date, trigger, outcome, rows, Inc, Alt, refused, duration.
    using C = PaginaHistorico::Coluna;
    const QTreeWidgetItem* falha = lista->topLevelItem(0);
    const QTreeWidgetItem* ok = lista->topLevelItem(1);
    EXPECT_EQ(falha->text(C::Data), "15/03/2024 10:00:00");
    EXPECT_EQ(falha->text(C::Origem), "operador");
    EXPECT_EQ(falha->text(C::Resultado), Q("Banco indisponível"));
    EXPECT_EQ(falha->foreground(C::Resultado).color(), QColor(255, 0, 0));
    EXPECT_EQ(falha->text(C::Registros), "0");
    EXPECT_EQ(ok->text(C::Origem), Q("programação"));
    EXPECT_EQ(ok->text(C::Resultado), "OK");
    EXPECT_EQ(ok->foreground(C::Resultado).color(), QColor(0, 128, 0));
    const QStringList contagem{ok->text(C::Registros), ok->text(C::Inc), ok->text(C::Alt),
                               ok->text(C::Recusados)};
    EXPECT_EQ(contagem, (QStringList{"1", "1", "0", "0"}));
    EXPECT_TRUE(ok->text(C::Duracao).startsWith("00:00:0")) << ok->text(C::Duracao).toStdString();

    // Selecting a run shows its failure lines.
    auto* detalhes = janela->findChild<QPlainTextEdit*>("EdDetalhesHistorico");
    ASSERT_NE(detalhes, nullptr);
    lista->setCurrentItem(lista->topLevelItem(0));
    const QString textoFalha = detalhes->toPlainText();
    EXPECT_TRUE(textoFalha.contains(Q("Não foi possível abrir o banco (VardelN) ") +
                                    QString::fromStdString(programa.Portal.Arquivo().string())))
        << textoFalha.toStdString();
    lista->setCurrentItem(lista->topLevelItem(1));
    EXPECT_TRUE(detalhes->toPlainText().contains("Nenhuma falha registrada"))
        << detalhes->toPlainText().toStdString();

    // "Principal": the last run's outcome under "Última atualização", in the status colours,
    // in the journal's words: the status line above already says "Falha na última
    // Atualização", once.
    auto* resumo = janela->findChild<QLabel*>("LbResultadoUltAtu");
    ASSERT_NE(resumo, nullptr);
    EXPECT_EQ(resumo->text(), Q("Banco indisponível - 0 Registros processados, 0 Inc, 0 Alt"));
    EXPECT_EQ(resumo->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    const auto vezes = [&](const QString& texto) {
        int n = 0;
        for (const QLabel* l : paginas->widget(0)->findChildren<QLabel*>())
            n += static_cast<int>(l->text().count(texto));
        return n;
    };
    EXPECT_EQ(vezes(Q("Falha na última Atualização")), 1);

    // A run made with the window open is listed at once, and "Principal" follows it.
    bandeja = std::make_unique<Bandeja>(*janela, *agente, nullptr);
    Roda();
    ASSERT_EQ(lista->topLevelItemCount(), 3);
    EXPECT_EQ(lista->topLevelItem(0)->text(C::Resultado), "OK");
    EXPECT_EQ(resumo->text(), Q("OK - 1 Registros processados, 0 Inc, 0 Alt"));
    EXPECT_EQ(resumo->palette().color(QPalette::WindowText), QColor(0, 128, 0));

    for (int i : {0, PaginaHistoricoIndice}) {
        paginas->setCurrentIndex(i);
        janela->grab().save(QString("janela-historico-pagina%1.png").arg(i));
    }
}

// The icon on a notification area of its own (none exists offscreen): icon, tooltip and
// balloons as runs succeed, fail and go on.
TEST_F(HistoricoGuiTest, TrayIconFollowsTheRuns) {
    programa.Dados.Executa(
        {"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1500) DO BEGIN "
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001'); I = I + 1; "
         "END END"});
    AbreJanela();
    QSystemTrayIcon icone;
    bandeja = std::make_unique<Bandeja>(*janela, *agente, &icone);
    QStringList titulos;
    QObject::connect(bandeja.get(), &Bandeja::Notificado,
                     [&](const QString& titulo, const QString&) { titulos << titulo; });
    const auto mostra = [&](EstadoBandeja e) {
        return icone.icon().pixmap(32).toImage() == Bandeja::Icone(e).pixmap(32).toImage();
    };
    // Four states, four icons.
    for (auto a : {EstadoBandeja::SemHistorico, EstadoBandeja::OK, EstadoBandeja::Executando})
        for (auto b : {EstadoBandeja::OK, EstadoBandeja::Executando, EstadoBandeja::Falha})
            if (a != b) {
                EXPECT_NE(Bandeja::Icone(a).pixmap(32).toImage(),
                          Bandeja::Icone(b).pixmap(32).toImage());
            }

    EXPECT_EQ(bandeja->Estado(), EstadoBandeja::SemHistorico);
    EXPECT_TRUE(mostra(EstadoBandeja::SemHistorico));
    ASSERT_GE(Dica().size(), 2);
    EXPECT_EQ(Dica()[0], Q(Tkvfini::DicaBandeja));
    EXPECT_EQ(Dica()[1], Q("Nenhuma atualização registrada"));
    auto* atualizar = bandeja->Menu()->findChild<QAction*>("AcAtualizar");
    ASSERT_NE(atualizar, nullptr);
    EXPECT_EQ(icone.contextMenu(), bandeja->Menu());
    EXPECT_TRUE(atualizar->isEnabled());

    // In progress: the group and the row, as the run's thread moves on.
    NaThread();
    agente->Atualizacao.Atualiza_NET(false);
    ASSERT_TRUE(Espera(
        [&] {
            return bandeja->Dica().contains(
                Q("Atualização em andamento: Atualizando Parametros - "
                  "Bancos, registro "));
        },
        4000))
        << bandeja->Dica().toStdString();
    EXPECT_EQ(bandeja->Estado(), EstadoBandeja::Executando);
    EXPECT_TRUE(mostra(EstadoBandeja::Executando));
    EXPECT_EQ(icone.toolTip(), bandeja->Dica());
    EXPECT_FALSE(atualizar->isEnabled());
    ASSERT_TRUE(Espera([&] { return !executor->Ocupado(); }, 4000));
    ASSERT_TRUE(Espera([&] { return bandeja->Estado() != EstadoBandeja::Executando; }));

    // Succeeded: no balloon (nothing failed before).
    EXPECT_EQ(bandeja->Estado(), EstadoBandeja::OK);
    EXPECT_TRUE(mostra(EstadoBandeja::OK));
    EXPECT_EQ(Dica()[0], Q(Tkvfini::DicaBandeja));
    EXPECT_EQ(Dica()[1], Q("Última atualização: 15/03/2024 10:00 - Atualização OK - 1501 "
                           "Registros processados, 1 Inc, 0 Alt"));
    EXPECT_TRUE(atualizar->isEnabled());
    EXPECT_TRUE(titulos.isEmpty());

    // Fails, fails again, succeeds, succeeds again: one balloon per change of state.
    struct Passo {
        bool portal;
        EstadoBandeja estado;
        QStringList titulos;
    };
    const QString falhou = Q("Falha na última Atualização");
    const Passo passos[] = {
        {false, EstadoBandeja::Falha, {falhou}},
        {false, EstadoBandeja::Falha, {falhou}},
        {true, EstadoBandeja::OK, {falhou, Q("Atualização OK")}},
        {true, EstadoBandeja::OK, {falhou, Q("Atualização OK")}},
    };
    for (const auto& p : passos) {
        if (!p.portal) PortalFora();
        Roda();
        if (!p.portal) PortalDeVolta();
        EXPECT_EQ(bandeja->Estado(), p.estado);
        EXPECT_TRUE(mostra(p.estado));
        EXPECT_EQ(titulos, p.titulos);
        EXPECT_EQ(icone.toolTip(), bandeja->Dica());
        if (p.estado == EstadoBandeja::Falha) {
            ASSERT_GE(Dica().size(), 3);
            EXPECT_TRUE(Dica()[1].endsWith(
                Q("Falha na última Atualização - 0 Registros processados, 0 Inc, 0 Alt")))
                << Dica()[1].toStdString();
            EXPECT_TRUE(Dica()[2].startsWith(Q("Não foi possível abrir o banco (VardelN)")))
                << Dica()[2].toStdString();
        }
    }

    // A new window on this folder starts from what the journal says.
    PortalFora();
    Roda();
    PortalDeVolta();
    bandeja.reset();
    QSystemTrayIcon outro;
    bandeja = std::make_unique<Bandeja>(*janela, *agente, &outro);
    EXPECT_EQ(bandeja->Estado(), EstadoBandeja::Falha);
    EXPECT_EQ(outro.icon().pixmap(32).toImage(),
              Bandeja::Icone(EstadoBandeja::Falha).pixmap(32).toImage());
}

// A run cancelled part-way (230,432 rows queued, 23,026 handled) is no run that went well: the
// tray, the tooltip, "Principal" and the "Histórico" page say "cancelada" with the rows it
// handled and the rows it left, never in the colours of a run that went well, and it raises no
// "working again" balloon after a failure: the next run that ends well does.
TEST_F(HistoricoGuiTest, ACancelledRunIsNoRunThatWentWell) {
    programa.Dados.Executa(
        {"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 49) DO BEGIN "
         "INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '001'); I = I + 1; "
         "END END"});
    AbreJanela();
    QSystemTrayIcon icone;
    bandeja = std::make_unique<Bandeja>(*janela, *agente, &icone);
    QStringList baloes;
    QObject::connect(bandeja.get(), &Bandeja::Notificado,
                     [&](const QString& titulo, const QString& texto) {
                         baloes << titulo + ": " + texto.section('\n', 0, 0);
                     });
    PortalFora();
    Roda();
    PortalDeVolta();
    ASSERT_EQ(baloes.size(), 1);

    // "Cancelar" while the tenth row is handled.
    struct NoDecimo : ObservadorJanela {
        Agente& a;
        explicit NoDecimo(Agente& agente) : a(agente) {}
        void ControleAlterado(const EstadoControle& e) override {
            if (e.Nome == "LbQuant2" && e.Texto == "10") a.Atualizacao.BtCancelarClick();
        }
    } noDecimo(*agente);
    agente->Janela.Observa(&noDecimo);
    Roda(true);
    agente->Janela.DeixaDeObservar(&noDecimo);
    teste_gui::Assenta();
    // The status line itself stays as it always was.
    EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Atualização OK"));

    EXPECT_EQ(baloes.size(), 1) << baloes.join(" | ").toStdString();
    EXPECT_EQ(bandeja->Estado(), EstadoBandeja::Cancelada);
    EXPECT_EQ(icone.icon().pixmap(32).toImage(),
              Bandeja::Icone(EstadoBandeja::Cancelada).pixmap(32).toImage());
    for (auto outro : {EstadoBandeja::OK, EstadoBandeja::Falha, EstadoBandeja::Executando})
        EXPECT_NE(Bandeja::Icone(EstadoBandeja::Cancelada).pixmap(32).toImage(),
                  Bandeja::Icone(outro).pixmap(32).toImage());
    ASSERT_GE(Dica().size(), 2);
    EXPECT_EQ(Dica()[1], Q("Última atualização: 15/03/2024 10:00 - Atualização cancelada "
                           "(parcial) - 10 de 50 registros tratados, 40 não tratados ficaram na "
                           "fila, 1 Inc, 0 Alt"));
    auto* resumo = janela->findChild<QLabel*>("LbResultadoUltAtu");
    ASSERT_NE(resumo, nullptr);
    EXPECT_EQ(resumo->text(), Q("Cancelada (parcial) - 10 de 50 registros tratados, 40 não "
                                "tratados ficaram na fila, 1 Inc, 0 Alt"));
    EXPECT_NE(resumo->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    auto* lista = janela->findChild<QTreeWidget*>("LvHistorico");
    ASSERT_NE(lista, nullptr);
    using C = PaginaHistorico::Coluna;
    EXPECT_EQ(lista->topLevelItem(0)->text(C::Resultado), Q("Cancelada (parcial)"));
    EXPECT_EQ(lista->topLevelItem(0)->text(C::Registros), "10 de 50");
    EXPECT_NE(lista->topLevelItem(0)->foreground(C::Resultado).color(), QColor(0, 128, 0));

    // The run that ends well after the failure is the one that says so.
    Roda();
    EXPECT_EQ(bandeja->Estado(), EstadoBandeja::OK);
    ASSERT_EQ(baloes.size(), 2);
    EXPECT_EQ(baloes[1], Q("Atualização OK: As atualizações voltaram a funcionar."));
}

// The menu's "Atualizar" asks first, as the button does.
TEST_F(HistoricoGuiTest, MenuAtualizarAsksLikeTheButton) {
    AbreJanela();
    QSystemTrayIcon icone;
    bandeja = std::make_unique<Bandeja>(*janela, *agente, &icone);
    QStringList nomes;
    for (QAction* a : bandeja->Menu()->actions())
        if (!a->isSeparator()) nomes << a->text();
    EXPECT_EQ(nomes, (QStringList{"Atualizar", "Mostrar", "Sair"}));

    auto* atualizar = bandeja->Menu()->findChild<QAction*>("AcAtualizar");
    programa.Roteiro.Respostas.push_back("N");
    atualizar->trigger();
    ASSERT_EQ(programa.Roteiro.Exibidas.size(), 1u);
    EXPECT_EQ(programa.Roteiro.Exibidas[0].Texto, "Deseja realmente atualizar \ros dados agora ?");
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::Nenhum);
    programa.Roteiro.Respostas.push_back("S");
    atualizar->trigger();
    EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK);
    EXPECT_EQ(bandeja->Estado(), EstadoBandeja::OK);

    // "Sair" closes the window as its close box does.
    int encerrado = 0;
    QObject::connect(janela.get(), &JanelaPrincipal::Encerrado, [&] { ++encerrado; });
    bandeja->Menu()->findChild<QAction*>("AcSair")->trigger();
    EXPECT_EQ(encerrado, 1);
    EXPECT_TRUE(agente->Janela.Fechado());
}

// "Última atualização" shows the date and the outcome of one run. The date comes from ULT (the
// last run that concluded); a later run that never concluded (killed at 09:30) is the last
// one: its start and "interrupted" are shown together. A journal that does not hold the run of
// ULT has no outcome to show under it.
TEST(UltimaAtualizacaoGui, DateAndOutcomeAreOfOneRun) {
    const std::string ok =
        "15/03/2024 09:00:00\tA\tINICIO\tgatilho=programacao\r\n"
        "15/03/2024 09:00:05\tA\tFIM\tresultado=OK\tlidos=4\ttratados=4"
        "\tinc=1\talt=2\r\n";
    const std::string morta = "15/03/2024 09:30:00\tB\tINICIO\tgatilho=programacao\r\n";
    struct Caso {
        const char* nome;
        std::string ult, historico;
        const char* data;
        const char* hora;
        const char* dia;
        const char* resultado;
        QColor cor;
    };
    const Caso casos[] = {
        {"morta depois do ULT", "ULT=15/03/2024 09:00 Sexta-feira", ok + morta, "15/03/2024",
         "09:30", "Sexta-feira",
         "Interrompida - o programa parou antes do fim; as linhas não tratadas estão na fila",
         QColor(255, 0, 0)},
        {"a mesma", "ULT=15/03/2024 09:00 Sexta-feira", ok, "15/03/2024", "09:00", "Sexta-feira",
         "OK - 4 Registros processados, 1 Inc, 2 Alt", QColor(0, 128, 0)},
        {"historico sem a do ULT", "ULT=16/03/2024 08:00 Sábado", ok, "16/03/2024", "08:00",
         "Sábado", "", QColor(0, 0, 0)},
        {"sem ULT", "", ok + morta, "15/03/2024", "09:30", "Sexta-feira",
         "Interrompida - o programa parou antes do fim; as linhas não tratadas estão na fila",
         QColor(255, 0, 0)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        teste_gui::Pasta pasta;
        pasta.Grava("KvNETw8.ini", cp1252(c.ult) + "\r\nMIN=00:05\r\n");
        pasta.Grava("KvNETw8-historico.log", c.historico);
        RelogioFixo relogio{DataHora{2024, 3, 16, 10, 0, 0}};
        ApresentadorRoteiro roteiro;
        Mensagens mensagens{roteiro};
        Agente agente(relogio, mensagens, pasta.Caminho(), "\\W");
        JanelaPrincipal janela(agente.Janela);
        janela.show();
        ASSERT_TRUE(
            teste_gui::Espera([&] { return agente.Janela.Caption() == Tkvfini::CaptionPrograma; }));
        teste_gui::Assenta();
        const auto texto = [&](const char* nome) {
            auto* l = janela.findChild<QLabel*>(nome);
            return l == nullptr ? QString("?") : l->text();
        };
        EXPECT_EQ(texto("LbDataUltAtu"), Q(c.data));
        EXPECT_EQ(texto("LbHoraUltAtu"), Q(c.hora));
        EXPECT_EQ(texto("LbDiaSemUltAtu"), Q(c.dia));
        EXPECT_EQ(texto("LbResultadoUltAtu"), Q(c.resultado));
        if (auto* l = janela.findChild<QLabel*>("LbResultadoUltAtu"); l && *c.resultado) {
            EXPECT_EQ(l->palette().color(QPalette::WindowText), c.cor);
        }
    }
}

}  // namespace
}  // namespace kv

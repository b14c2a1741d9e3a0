/*
 * Tests the weekly timetable of the agent's window: which run comes next, when a clock tick starts
 * it, when the window hides itself, and how the time fields and the copy buttons behave. A fixture
 * joins a fixed clock, a scripted message presenter, the window and the timetable, so time moves
 * when a test sets the clock and ticks the timer by hand. The usual path is to fill in the days,
 * set the clock, compute the next run, tick through chosen minutes, then compare labels, recorded
 * starts and shown messages. The next run must be computed before the ticks that are expected to
 * start it.
 */
#include "shell/programacao.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/kvuini.h"
#include "support/texto.h"

namespace kv {
namespace {

// Day comes before month here, while DataHora is filled year, month, day: Em(11, 6, 10, 0) is
// 11/06/2025 10:00. Swapped arguments would still compile.
DataHora Em(int dia, int mes, int hora, int minuto, int segundo = 0) {
    return DataHora{2025, mes, dia, hora, minuto, segundo};
}
// Tuesday 10/06/2025.
DataHora Terca(int hora, int minuto, int segundo = 0) {
    return Em(10, 6, hora, minuto, segundo);
}

// One day's row as the operator would type it: from-time, until-time and interval are plain text,
// so a case can hold an empty or impossible time such as "07:75".
struct DiaCaso {
    const char* Codigo;
    const char* Das;
    const char* As;
    const char* Cada;
};

// Every day a from-time of its own, so that a day taken for another shows in the result.
constexpr DiaCaso SemanaPadrao[] = {
    {"SEG", "06:10", "18:00", "02:00"}, {"TER", "06:20", "18:00", "02:00"},
    {"QUA", "06:30", "18:00", "02:00"}, {"QUI", "06:40", "18:00", "02:00"},
    {"SEX", "06:50", "18:00", "02:00"}, {"SAB", "07:00", "18:00", "02:00"},
    {"DOM", "07:10", "18:00", "02:00"}};

// Each test gets a fresh window holding the standard week. Programa changes just the day it names,
// so a test with several cases has to put the other days back itself.
class AgendaTest : public ::testing::Test {
  protected:
    AgendaTest()
        : mensagens(roteiro), janela(relogio, mensagens, "/nao/existe", ""), agenda(janela) {
        for (const auto& d : SemanaPadrao) Programa(d);
    }
    // Writes the fields directly, without the key filter or the check made on leaving a field.
    // This is how invalid times get as far as the computation.
    void Programa(const DiaCaso& d) {
        DiaProgramacao& dia = janela.Dia(d.Codigo);
        dia.EdDas.SetText(d.Das);
        dia.EdAs.SetText(d.As);
        dia.EdCada.SetText(d.Cada);
    }
    void Marca(bool marcado) {
        for (auto& d : janela.Dias) d->CkDia.SetChecked(marcado);
    }
    // The clock has to move before the timer step runs, because the step reads the time from it.
    // No real timer is involved, so a skipped minute is simply one that no test ticks.
    void Tique(DataHora agora) {
        relogio.Ajusta(agora);
        janela.Timer1Timer();
    }
    // Ticks every second of the minute that starts at hh:mm of `dia`.
    void TiqueMinuto(DataHora dia, int hora, int minuto) {
        // The time in `dia` is overwritten and its date alone counts, which is why callers pass
        // Terca(0, 0) or Em(11, 6, 0, 0). Sixty ticks in one minute show whether a start is
        // repeated.
        for (int s = 0; s < 60; ++s) {
            dia.Hora = hora;
            dia.Minuto = minuto;
            dia.Segundo = s;
            Tique(dia);
        }
    }
    // The weekday label holds Windows-1252 text, so it is converted before being compared with the
    // UTF-8 literals of this source.
    std::string ProximaMostrada() const {
        return janela.LbDataProxAtu.Caption() + " " + janela.LbHoraProxAtu.Caption() + " " +
               utf8(janela.LbDiaSemProxAtu.Caption());
    }

    // Declaration order matters: members are built from top to bottom, and the window takes the
    // clock and the messages, then the timetable takes the window. Destruction runs backwards, so
    // the timetable removes its steps while the window still exists.
    RelogioFixo relogio{Terca(9, 30)};
    ApresentadorRoteiro roteiro;
    Mensagens mensagens;
    Tkvfini janela;
    AgendaSemanal agenda;
};

// Dias lists only the days that differ from the standard week; an empty list means that week as it
// is.
struct CasoProxima {
    const char* Nome;
    DataHora Agora;
    std::vector<DiaCaso> Dias;  // over the standard week
    const char* Esperada;       // labels: date, time, weekday
};

// Steps run from the from-time by the interval, and the first one later than the current minute
// wins. The until-time limits the step being left, not the one reached: with 08:00, 18:00 and
// 02:00, 18:30 still gives 20:00, while 20:30 moves to the next day. A zero or empty interval
// leaves just the from-time. On a later day the from-time alone counts, and a day without one is
// skipped, up to the same weekday a week later.
const std::vector<CasoProxima> CasosProxima = {
    {"passo seguinte de hoje",
     Terca(9, 30),
     {{"TER", "08:00", "18:00", "02:00"}},
     "10/06/2025 10:00 Terça-feira"},
    {"passo alem da hora final",
     Terca(18, 30),
     {{"TER", "08:00", "18:00", "02:00"}},
     "10/06/2025 20:00 Terça-feira"},
    {"depois do ultimo passo vai para amanha",
     Terca(20, 30),
     {{"TER", "08:00", "18:00", "02:00"}},
     "11/06/2025 06:30 Quarta-feira"},
    {"primeiro passo depois de agora",
     Terca(17, 0),
     {{"TER", "08:00", "18:00", "04:00"}},
     "10/06/2025 20:00 Terça-feira"},
    {"passo igual a agora nao vale",
     Terca(10, 0, 30),
     {{"TER", "08:00", "18:00", "02:00"}},
     "10/06/2025 12:00 Terça-feira"},
    {"inicio igual a agora nao vale",
     Terca(8, 0),
     {{"TER", "08:00", "18:00", "02:00"}},
     "10/06/2025 10:00 Terça-feira"},
    {"antes do inicio",
     Terca(7, 59, 59),
     {{"TER", "08:00", "18:00", "02:00"}},
     "10/06/2025 08:00 Terça-feira"},
    {"soma passa da meia-noite",
     Terca(22, 30),
     {{"TER", "22:00", "23:59", "03:00"}},
     "11/06/2025 06:30 Quarta-feira"},
    {"dia seguinte sem inicio fica sem atualizacao",
     Terca(20, 30),
     {{"QUA", "", "18:00", "02:00"}},
     "12/06/2025 06:40 Quinta-feira"},
    {"so o mesmo dia da semana que vem",
     Terca(20, 30),
     {{"QUA", "", "", ""},
      {"QUI", "", "", ""},
      {"SEX", "", "", ""},
      {"SAB", "", "", ""},
      {"DOM", "", "", ""},
      {"SEG", "", "", ""}},
     "17/06/2025 06:20 Terça-feira"},
    {"inicio vazio hoje conta da meia-noite",
     Terca(9, 30),
     {{"TER", "", "18:00", "02:00"}},
     "10/06/2025 10:00 Terça-feira"},
    {"outro dia ignora hora final e intervalo",
     Terca(20, 30),
     {{"QUA", "07:15", "01:00", "99:99"}},
     "11/06/2025 07:15 Quarta-feira"},
    {"intervalo zero vai para amanha",
     Terca(9, 30),
     {{"TER", "08:00", "18:00", "00:00"}},
     "11/06/2025 06:30 Quarta-feira"},
    {"intervalo vazio vai para amanha",
     Terca(9, 30),
     {{"TER", "08:00", "18:00", ""}},
     "11/06/2025 06:30 Quarta-feira"},
    {"intervalo zero com inicio ainda por vir",
     Terca(9, 30),
     {{"TER", "10:00", "18:00", "00:00"}},
     "10/06/2025 10:00 Terça-feira"},
    {"sabado para domingo", Em(14, 6, 20, 30), {}, "15/06/2025 07:10 Domingo"},
    {"domingo para segunda", Em(15, 6, 20, 30), {}, "16/06/2025 06:10 Segunda-feira"},
    {"fim do mes", Em(30, 6, 20, 30), {}, "01/07/2025 06:20 Terça-feira"},
};

TEST_F(AgendaTest, ProximaAtualizacaoMarcadaOuNao) {
    // The check box is saved and copied but never read by the computation.
    for (bool marcado : {false, true}) {
        for (const auto& caso : CasosProxima) {
            SCOPED_TRACE(std::string(caso.Nome) + (marcado ? " (marcado)" : " (desmarcado)"));
            // The window is shared by the cases, so the standard week goes back first; otherwise a
            // day emptied by one case would change the result of the next.
            for (const auto& d : SemanaPadrao) Programa(d);
            for (const auto& d : caso.Dias) Programa(d);
            Marca(marcado);
            relogio.Ajusta(caso.Agora);
            ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());
            EXPECT_EQ(ProximaMostrada(), caso.Esperada);
            // The state kept by the timetable must agree with the labels, since the two could
            // drift apart without the operator seeing it.
            const EstadoAgenda& e = agenda.Estado();
            EXPECT_EQ(e.ProximaData.DataCurta() + " " + e.ProximaHora + " " +
                          utf8(NomeDiaSemana(e.DiaSemanaCandidato)),
                      caso.Esperada);
        }
    }
    EXPECT_TRUE(roteiro.Exibidas.empty());
}

TEST_F(AgendaTest, HoraInvalidaMostraUmaMensagemEMantemAProxima) {
    struct Caso {
        const char* Nome;
        DiaCaso Dia;
        const char* Esperado;  // in the message
    };
    // 25:00 fails by its hour and 07:75 by its minutes. The message must quote the wrong value
    // with the words around it, so that the operator can tell which field to correct.
    const Caso casos[] = {
        {"intervalo", {"TER", "08:00", "18:00", "25:00"}, "a cada 25:00"},
        {"inicio", {"TER", "07:75", "18:00", "02:00"}, "das 07:75"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        roteiro.Exibidas.clear();
        Programa({"TER", "08:00", "18:00", "02:00"});
        relogio.Ajusta(Terca(9, 30));
        ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());

        // At 11:30 a valid row would move the next run to 12:00. Finding 10:00 still there
        // afterwards proves that the failed computation changed neither the labels nor the state.
        Programa(caso.Dia);
        relogio.Ajusta(Terca(11, 30));
        // Called through the step installed in the window, not on the timetable itself: on this
        // path a bad time must end in a message and not in an exception.
        ASSERT_NO_THROW(janela.Passos.Checa_Proxima_Atualizacao());

        ASSERT_EQ(roteiro.Exibidas.size(), 1u);
        const std::string texto = utf8(roteiro.Exibidas[0].Texto);
        EXPECT_NE(texto.find(caso.Esperado), std::string::npos) << texto;
        EXPECT_NE(texto.find("Terça-feira"), std::string::npos) << texto;
        EXPECT_EQ(ProximaMostrada(), "10/06/2025 10:00 Terça-feira");
        EXPECT_EQ(agenda.Estado().ProximaHora, "10:00");
        EXPECT_TRUE(agenda.Estado().ProximaData.MesmaData(Terca(0, 0)));
    }
}

TEST_F(AgendaTest, OcultaQuandoPassaOTempoVisivel) {
    struct Passo {
        DataHora Agora;
        bool Visivel;
    };
    struct Caso {
        const char* Nome;
        const char* TempoVisivel;
        DataHora Mostrada;
        std::vector<Passo> Tiques;
    };
    // The limit is the shown minute plus the visible time, and the window hides at the first tick
    // whose minute is past it, seconds ignored. Shown at 10:00:20 with 00:05, the limit is 10:05,
    // so 10:05:59 still shows and 10:06:00 hides. From 23:58 the sum wraps to 00:03, which 23:58
    // already exceeds, so the next tick hides it. An empty time adds nothing.
    const Caso casos[] = {
        {"fim do dia: 00:03 e menor que 23:58",
         "00:05",
         Terca(23, 58, 10),
         {{Terca(23, 58, 11), false}}},
        {"sem MIN: primeiro tique do minuto seguinte",
         "",
         Terca(10, 0, 20),
         {{Terca(10, 0, 21), true}, {Terca(10, 0, 59), true}, {Terca(10, 1, 0), false}}},
        {"cinco minutos",
         "00:05",
         Terca(10, 0, 20),
         {{Terca(10, 4, 0), true}, {Terca(10, 5, 59), true}, {Terca(10, 6, 0), false}}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        janela.TempoVisivel = caso.TempoVisivel;
        relogio.Ajusta(caso.Mostrada);
        janela.SetVisivel(true);
        // Making the window visible is not enough: FormShow arms the hiding, counted from the
        // clock set just above.
        janela.FormShow();
        for (const auto& passo : caso.Tiques) {
            Tique(passo.Agora);
            EXPECT_EQ(janela.Visivel(), passo.Visivel) << passo.Agora.HoraCompleta();
        }
        // Fires once: shown again without FormShow, the window stays.
        janela.SetVisivel(true);
        Tique(caso.Tiques.back().Agora);
        EXPECT_TRUE(janela.Visivel());
        EXPECT_FALSE(janela.OcultarArmado);
    }
}

TEST_F(AgendaTest, InicioProgramadoUmaVezPorMinuto) {
    Programa({"TER", "08:00", "18:00", "02:00"});
    Programa({"QUA", "10:00", "18:00", "02:00"});
    int inicios = 0;
    // A run that ends before it returns and leaves the next run alone.
    agenda.IniciaAtualizacao = [&] {
        ++inicios;
        // Leaves the progress page showing on purpose. As Executando stays false, the run counts
        // as ended on return, and the window must go back to the main page by itself.
        janela.SetPagina(Tkvfini::Progresso);
    };
    relogio.Ajusta(Terca(9, 59));
    ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());

    TiqueMinuto(Terca(0, 0), 9, 59);
    EXPECT_EQ(inicios, 0);
    // The callback does not recompute, so 10:00 remains the next run through all sixty ticks. The
    // single start shows that the minute already served is remembered.
    TiqueMinuto(Terca(0, 0), 10, 0);
    EXPECT_EQ(inicios, 1);
    EXPECT_EQ(janela.Pagina(), Tkvfini::Principal);
    TiqueMinuto(Terca(0, 0), 10, 1);
    EXPECT_EQ(inicios, 1);

    // Same minute on another day starts again.
    relogio.Ajusta(Terca(20, 30));
    ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());
    ASSERT_EQ(ProximaMostrada(), "11/06/2025 10:00 Quarta-feira");
    TiqueMinuto(Terca(0, 0), 10, 0);  // today's date: not the scheduled day
    EXPECT_EQ(inicios, 1);
    TiqueMinuto(Em(11, 6, 0, 0), 10, 0);
    EXPECT_EQ(inicios, 2);
}

TEST_F(AgendaTest, InicioProgramadoComAtualizacaoQueRecalcula) {
    Programa({"TER", "08:00", "18:00", "02:00"});
    int inicios = 0;
    agenda.IniciaAtualizacao = [&] {
        ++inicios;
        janela.SetPagina(Tkvfini::Progresso);
        // Recomputing at 10:00 gives 12:00, as a step equal to the current minute does not count.
        // The rest of the 10:00 ticks therefore no longer match the next run.
        agenda.Checa_Proxima_Atualizacao();
    };
    relogio.Ajusta(Terca(9, 0));
    ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());
    TiqueMinuto(Terca(0, 0), 10, 0);
    EXPECT_EQ(inicios, 1);
    EXPECT_EQ(ProximaMostrada(), "10/06/2025 12:00 Terça-feira");
    EXPECT_EQ(janela.Pagina(), Tkvfini::Principal);
    TiqueMinuto(Terca(0, 0), 12, 0);
    EXPECT_EQ(inicios, 2);
}

TEST_F(AgendaTest, AtualizacaoEmAndamentoNaoIniciaOutra) {
    Programa({"TER", "08:00", "18:00", "02:00"});
    int inicios = 0;
    // A run that goes on elsewhere after this returns.
    agenda.IniciaAtualizacao = [&] {
        ++inicios;
        // Stays true after the callback returns, as for a run on another thread; the test clears
        // it later to mark the end.
        janela.Executando = true;
        janela.SetPagina(Tkvfini::Progresso);
    };
    relogio.Ajusta(Terca(9, 0));
    ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());

    Tique(Terca(10, 0, 0));
    EXPECT_EQ(inicios, 1);
    EXPECT_EQ(janela.Pagina(), Tkvfini::Progresso);  // the run shows "Principal" at its end
    Tique(Terca(10, 0, 1));
    janela.Executando = false;  // ended within the minute, next run not yet recomputed
    // With the run over and 10:00 still the next run, just the memory of the minute already served
    // prevents a second start.
    for (int s = 2; s < 60; ++s) Tique(Terca(10, 0, s));
    EXPECT_EQ(inicios, 1);

    // A run already going on when the minute comes: that minute is lost, not caught up.
    relogio.Ajusta(Terca(11, 0));
    ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());
    // The next run is 12:00, computed at 11:00. The flag covers that whole minute and is cleared
    // before 12:01, so a start there would be a late one.
    janela.Executando = true;
    TiqueMinuto(Terca(0, 0), 12, 0);
    janela.Executando = false;
    TiqueMinuto(Terca(0, 0), 12, 1);
    EXPECT_EQ(inicios, 1);
}

TEST_F(AgendaTest, HoraVaziaNaoIniciaNada) {
    Programa({"QUA", "", "18:00", "02:00"});
    int inicios = 0;
    agenda.IniciaAtualizacao = [&] { ++inicios; };
    relogio.Ajusta(Terca(20, 30));
    // Wednesday has no from-time, so the next run is Thursday 06:40. The Wednesday ticks include
    // 00:00, to show that an empty time is not taken for midnight.
    ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());
    for (int hora : {0, 6, 10, 18, 23}) TiqueMinuto(Em(11, 6, 0, 0), hora, 0);
    EXPECT_EQ(inicios, 0);
}

// The next minute of the clock, across midnight.
DataHora MinutoSeguinte(DataHora t) {
    // Seconds go to zero so that the ticks fall on the start of a minute, even from a moment with
    // seconds. Minute and hour carry in turn: 23:59 becomes 00:00 of the next day.
    t.Segundo = 0;
    if (++t.Minuto < 60) return t;
    t.Minuto = 0;
    if (++t.Hora < 24) return t;
    t.Hora = 0;
    return t.MaisDias(1);
}

// Strict order: equal moments give false both ways. The date decides first, and the time of day is
// compared just within one date.
bool Antes(const DataHora& a, const DataHora& b) {
    if (!a.MesmaData(b)) return b.DataMaiorQue(a);
    return a.HoraCompleta() < b.HoraCompleta();
}

// Unattended for days: whatever minute the ticks missed (the machine suspended, the clock
// stepped, the window's thread busy), and whatever day has no from-time, later runs still
// start. Each run recomputes the next one at its end, as the run driver does.
TEST_F(AgendaTest, MinutoPerdidoNaoParaAsAtualizacoesSeguintes) {
    struct Trecho {
        DataHora De, Ate;  // ticked once a minute, both included
    };
    struct Caso {
        const char* Nome;
        std::vector<DiaCaso> Dias;  // over the standard week
        DataHora Calculo;           // the next run is computed at this moment
        std::vector<Trecho> Tiques;
        std::vector<std::string> Inicios;  // "DD/MM/AAAA HH:MM"
    };
    // After a missed minute the next run is computed again from the current time. Waking at 10:03
    // drops 10:00 and leads to 12:00. With the clock two days ahead, Thursday's 08:00 is past at
    // 08:30, and the step from it gives 10:00, beyond the until-time of 09:00. The Friday case
    // takes 18:00 and 20:00, then passes the two empty days to Monday 08:00.
    const Caso casos[] = {
        {"suspenso das 09:59 as 10:03",
         {{"TER", "08:00", "18:00", "02:00"}},
         Terca(9, 30),
         {{Terca(9, 30), Terca(9, 58)}, {Terca(10, 3), Terca(14, 30)}},
         {"10/06/2025 12:00", "10/06/2025 14:00"}},
        {"relogio adiantado dois dias",
         {{"TER", "08:00", "18:00", "02:00"}, {"QUI", "08:00", "09:00", "02:00"}},
         Terca(9, 30),
         {{Em(12, 6, 8, 30), Em(12, 6, 12, 0)}},
         {"12/06/2025 10:00"}},
        {"fim de semana sem horario",
         {{"SEG", "08:00", "18:00", "02:00"},
          {"SEX", "08:00", "18:00", "02:00"},
          {"SAB", "", "", ""},
          {"DOM", "", "", ""}},
         Em(13, 6, 17, 30),
         {{Em(13, 6, 17, 30), Em(16, 6, 8, 30)}},
         {"13/06/2025 18:00", "13/06/2025 20:00", "16/06/2025 08:00"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.Nome);
        for (const auto& d : SemanaPadrao) Programa(d);
        for (const auto& d : caso.Dias) Programa(d);
        std::vector<std::string> inicios;
        agenda.IniciaAtualizacao = [&] {
            // The window's own date and time are recorded, the ones the tick worked with, and
            // before the recomputation below.
            inicios.push_back(janela.DataAtual.DataCurta() + " " + janela.HoraAtual);
            agenda.Checa_Proxima_Atualizacao();
        };
        relogio.Ajusta(caso.Calculo);
        ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());
        // The loop condition reads "Ate is not before m", so the last minute is ticked as well.
        for (const auto& t : caso.Tiques)
            for (DataHora m = t.De; !Antes(t.Ate, m); m = MinutoSeguinte(m)) Tique(m);
        EXPECT_EQ(inicios, caso.Inicios);
    }
    EXPECT_TRUE(roteiro.Exibidas.empty());
}

// A message of the program open at the scheduled minute: the run is not started inside it (its
// messages would meet the dialog already open); the minute is lost and the next one computed.
TEST_F(AgendaTest, DialogoAbertoNoMinutoNaoIniciaAtualizacao) {
    Programa({"TER", "08:00", "18:00", "02:00"});
    std::vector<std::string> inicios;
    agenda.IniciaAtualizacao = [&] {
        inicios.push_back(janela.HoraAtual);
        agenda.Checa_Proxima_Atualizacao();
    };
    relogio.Ajusta(Terca(9, 30));
    ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());

    // As the window's timer goes on ticking while a dialog waits for its answer.
    struct DialogoQueTica : Apresentador {
        std::function<void()> enquantoAberto;
        void Apresenta(TipoDialogo, const std::string&, std::string&) override { enquantoAberto(); }
    } dialogo;
    // Set before the message is shown, since calling an empty std::function throws. Minutes 58 to
    // 62 become 09:58 to 10:02, so the ticks cover the scheduled 10:00 from before to after.
    dialogo.enquantoAberto = [&] {
        for (int m = 58; m < 63; ++m) TiqueMinuto(Terca(0, 0), 9 + m / 60, m % 60);
    };
    mensagens.TrocaApresentador(dialogo);
    // Returns once the presenter has finished, so those five minutes of ticks run nested inside
    // this call, as with a real modal dialog.
    mensagens.Mostra_Mensagem(cp1252("Hora inválida !!!"));
    EXPECT_TRUE(inicios.empty());

    for (int m = 3; m <= 120; ++m) TiqueMinuto(Terca(0, 0), 10 + m / 60, m % 60);
    EXPECT_EQ(inicios, std::vector<std::string>{"12:00"});
    EXPECT_EQ(ProximaMostrada(), "10/06/2025 14:00 Terça-feira");
}

// A dialog the operator opened and forgot holds the timetable for five minutes at most: then
// the scheduled runs start again, the dialog still open (an unattended machine must run).
TEST_F(AgendaTest, DialogoEsquecidoSeguraAProgramacaoCincoMinutosNoMaximo) {
    Programa({"TER", "08:00", "18:00", "00:02"});
    std::vector<std::string> inicios;
    agenda.IniciaAtualizacao = [&] {
        inicios.push_back(janela.HoraAtual);
        agenda.Checa_Proxima_Atualizacao();
    };
    // This gives 09:52, which no tick reaches: the ticks begin at 09:55:00, when it is already
    // past, and the next run moves on to 09:56.
    relogio.Ajusta(Terca(9, 50));
    ASSERT_TRUE(agenda.Checa_Proxima_Atualizacao());
    struct DialogoQueTica : Apresentador {
        std::function<void()> enquantoAberto;
        void Apresenta(TipoDialogo, const std::string&, std::string&) override { enquantoAberto(); }
    } dialogo;
    // Opened at 09:55:30, open until 10:09:59.
    dialogo.enquantoAberto = [&] {
        for (int s = 30; s < 60; ++s) Tique(Terca(9, 55, s));
        for (int m = 56; m < 70; ++m) TiqueMinuto(Terca(0, 0), 9 + m / 60, m % 60);
    };
    mensagens.TrocaApresentador(dialogo);
    // These ticks bring the clock to 09:55:29 with no dialog open; the dialog's own ticks continue
    // from second 30. The five minutes thus end at 10:00:30, and the 10:00 run, whose minute
    // begins inside them, is not among the expected starts.
    for (int s = 0; s < 30; ++s) Tique(Terca(9, 55, s));
    mensagens.Mostra_Mensagem(cp1252("Hora inválida !!!"));
    // 09:56 and 09:58 are lost, held by the dialog; from 10:00:30 on it holds nothing.
    EXPECT_EQ(inicios, (std::vector<std::string>{"10:02", "10:04", "10:06", "10:08"}));
}

TEST_F(AgendaTest, FiltroDeTeclasDosCamposDeHora) {
    struct Caso {
        const char* Campo;
        char Tecla;
        bool Aceita;
    };
    // Digits, the colon and backspace pass in the filtered fields. The from-time fields of
    // Wednesday to Sunday take other keys too, so their text can hold letters until the field is
    // left.
    const Caso casos[] = {
        {"EdDasSEG", 'a', false}, {"EdDasSEG", '7', true}, {"EdDasSEG", ':', true},
        {"EdDasSEG", '\b', true}, {"EdAsSEG", '.', false}, {"EdCadaSEG", ' ', false},
        {"EdDasTER", 'x', false}, {"EdAsQUA", 'x', false}, {"EdCadaDOM", '-', false},
        {"EdCadaDOM", '9', true}, {"EdDasQUA", 'a', true}, {"EdDasQUI", '.', true},
        {"EdDasSEX", 'x', true},  {"EdDasSAB", ' ', true}, {"EdDasDOM", 'z', true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(agenda.SoHorasKeyPress(c.Campo, c.Tecla), c.Aceita)
            << c.Campo << " '" << c.Tecla << "'";
}

TEST_F(AgendaTest, SaidaDoCampoFormataEValida) {
    struct Caso {
        const char* Campo;
        const char* Digitado;
        const char* Fica;
        bool Valida;
    };
    // Characters other than digits are dropped, the rest is padded with zeros on the left to four
    // digits, and the colon is put back: "830" gives 08:30 and "1a2b" gives 00:12. The range is
    // checked after that, so "8.3" becomes 00:83 and is refused. A refused time stays in the field
    // in its formatted shape.
    const Caso casos[] = {
        {"EdDasSEG", "830", "08:30", true},     {"EdAsTER", "8:30", "08:30", true},
        {"EdCadaQUA", "", "00:00", true},       {"EdDasQUA", "1a2b", "00:12", true},
        {"EdDasSEG", "8.3", "00:83", false},    {"EdAsDOM", "2500", "25:00", false},
        {"EdCadaSAB", "23:60", "23:60", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Campo + std::string(" ") + c.Digitado);
        roteiro.Exibidas.clear();
        // The lookup goes by name, and the cast gives null if the control found is not a text
        // field; the assertion then stops the test before the pointer is used.
        auto* campo = dynamic_cast<CampoTexto*>(janela.Procura(c.Campo));
        ASSERT_NE(campo, nullptr);
        campo->SetText(c.Digitado);
        EXPECT_EQ(agenda.ChecaHoraExit(c.Campo), c.Valida);
        EXPECT_EQ(campo->Text(), c.Fica);
        if (c.Valida) {
            EXPECT_TRUE(roteiro.Exibidas.empty());
        } else {
            ASSERT_EQ(roteiro.Exibidas.size(), 1u);
            EXPECT_EQ(utf8(roteiro.Exibidas[0].Texto), "Hora inválida !!!");
        }
    }
    // Not a time field: left alone.
    janela.EdIdeGru.SetText("grupo.txt");
    EXPECT_TRUE(agenda.ChecaHoraExit("EdIdeGru"));
    EXPECT_EQ(janela.EdIdeGru.Text(), "grupo.txt");
}

TEST_F(AgendaTest, BotaoRepeteODiaAnterior) {
    // Week order matters: the button of entry i must copy entry i - 1.
    const char* codigos[] = {"SEG", "TER", "QUA", "QUI", "SEX", "SAB", "DOM"};
    // Each day its own times and the opposite check state of its neighbours.
    auto preenche = [&] {
        for (int i = 0; i < 7; ++i) {
            DiaProgramacao& d = janela.Dia(codigos[i]);
            // Alternating marks make a copy visible in the check box too: a day that kept its own
            // mark would differ from the day before it.
            d.CkDia.SetChecked(i % 2 == 0);
            d.EdDas.SetText("0" + std::to_string(i) + ":00");
            d.EdAs.SetText("1" + std::to_string(i) + ":00");
            d.EdCada.SetText("0" + std::to_string(i) + ":30");
        }
    };
    auto resumo = [&](const char* codigo) {
        const DiaProgramacao& d = janela.Dia(codigo);
        return std::string(d.CkDia.Checked() ? "S " : "N ") + d.EdDas.Text() + " " + d.EdAs.Text() +
               " " + d.EdCada.Text();
    };
    for (int i = 1; i < 7; ++i) {
        SCOPED_TRACE(codigos[i]);
        // Filled again for each button, or the copy made by the previous one would be carried
        // along from day to day.
        preenche();
        std::vector<std::string> antes;
        for (const char* c : codigos) antes.push_back(resumo(c));
        janela.Clica(std::string("BtDia") + codigos[i]);
        for (int j = 0; j < 7; ++j)
            EXPECT_EQ(resumo(codigos[j]), j == i ? antes[i - 1] : antes[j]) << codigos[j];
    }
    // Monday has no button; a disabled button does nothing.
    preenche();
    // Monday comes first in the week and has no earlier day to copy, so both ways of asking report
    // that nothing was done.
    EXPECT_FALSE(agenda.BtDiaClick("BtDiaSEG"));
    EXPECT_FALSE(agenda.CopiaDiaAnterior("SEG"));
    janela.Dia("DOM").BtDia->SetEnabled(false);
    EXPECT_FALSE(agenda.BtDiaClick("BtDiaDOM"));
    janela.Clica("BtDiaDOM");
    // Sunday keeps its own values. A copy of Saturday would read "N 05:00 15:00 05:30".
    EXPECT_EQ(resumo("DOM"), "S 06:00 16:00 06:30");
}

TEST(Agenda, InstalaERetiraOsPassosDaJanela) {
    RelogioFixo relogio{Terca(9, 30)};
    ApresentadorRoteiro roteiro;
    Mensagens mensagens(roteiro);
    Tkvfini janela(relogio, mensagens, "/nao/existe", "");
    janela.Dia("TER").EdDas.SetText("10:00");
    {
        // The inner scope ends the timetable before the window, so the checks after it can see
        // that its destructor took back the steps its constructor installed.
        AgendaSemanal agenda(janela);
        ASSERT_TRUE(janela.Passos.Checa_Proxima_Atualizacao);
        ASSERT_TRUE(janela.Passos.Tique);
        // Six buttons, Tuesday to Sunday.
        EXPECT_EQ(janela.Passos.Botoes.size(), 6u);
        EXPECT_FALSE(janela.Passos.TeclaCampo("EdDasSEG", 'a'));
        janela.Dia("SEG").EdAs.SetText("2500");
        EXPECT_FALSE(janela.Passos.SaidaCampo("EdAsSEG"));
        EXPECT_EQ(janela.Dia("SEG").EdAs.Text(), "25:00");
        janela.Passos.Checa_Proxima_Atualizacao();
        EXPECT_EQ(janela.LbHoraProxAtu.Caption(), "10:00");
    }
    EXPECT_FALSE(janela.Passos.Checa_Proxima_Atualizacao);
    EXPECT_FALSE(janela.Passos.Tique);
    EXPECT_TRUE(janela.Passos.Botoes.empty());
    EXPECT_FALSE(janela.Passos.TeclaCampo);
    EXPECT_FALSE(janela.Passos.SaidaCampo);
    janela.Timer1Timer();  // no dangling step
}

}  // namespace
}  // namespace kv

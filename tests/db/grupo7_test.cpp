// Group "7" end to end: company movements and queue rows in, runs, portal and queue out.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "db/kvdcad.h"
#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using Linhas = std::vector<std::string>;

// Every change of the progress controls, in order.
struct Registro : ObservadorJanela {
    // Holds a copy of each state notified, in order, and is not cleared between runs: a test that
    // calls Roda twice finds the changes of both here.
    std::vector<EstadoControle> estados;
    void ControleAlterado(const EstadoControle& e) override { estados.push_back(e); }
    // One entry per notification of the named control, so an empty result means it was never
    // touched while observed, and a single entry that it was set just once.
    Linhas Textos(const std::string& nome) const {
        Linhas r;
        for (const auto& e : estados)
            if (e.Nome == nome) r.push_back(e.Texto);
        return r;
    }
    // Other groups move the same bar, so its positions are picked out by maximum, which for a
    // group's own walk is the number of its queue rows. Three rows give 0, 1, 2, 3 under a maximum
    // of 3. A test must queue a number of rows that tells its walk apart.
    std::vector<int> Posicoes(const std::string& nome, int maximo) const {
        std::vector<int> r;
        for (const auto& e : estados)
            if (e.Nome == nome && e.Max == maximo) r.push_back(e.Position);
        return r;
    }
};

// The four columns given to the base are those FilaRestante joins with '|': a row with company,
// period, empty third code and kind reads "0001|2024-03||5040".
class Grupo7Test : public teste::GrupoTeste {
  protected:
    Grupo7Test() : GrupoTeste("7", "CODIG1, CODIG2, CODIG3, CODIG4") {}

    // The payroll and company rows go in before the base SetUp, because the agent's list of web
    // payrolls is checked right after it.
    void SetUp() override {
        // Payrolls 01 and 90 are published on the web; company 0001 is, 0002 is not.
        Dados(
            {"INSERT INTO KVTFOL (CODFOL, MESREF, DESCRI, LIBWEB, EXPWEB) VALUES ('01', '00', "
             "'MENSAL', 'S', 'S')",
             "INSERT INTO KVTFOL (CODFOL, MESREF, DESCRI, LIBWEB, EXPWEB) VALUES ('90', '00', "
             "'PROVISAO', 'S', 'S')",
             "INSERT INTO KVTFOL (CODFOL, MESREF, DESCRI, LIBWEB, EXPWEB) VALUES ('31', '00', "
             "'ADTO', 'S', 'N')",
             "INSERT INTO KVTEMP (CODEMP, NOMINT, EXPWEB) VALUES ('0001', 'ACME', 'S')",
             "INSERT INTO KVTEMP (CODEMP, NOMINT, EXPWEB) VALUES ('0002', 'OCULTA', 'N')"});
        GrupoTeste::SetUp();
        // LIBWEB is 'S' in all three payrolls, so EXPWEB alone decides: 31 stays out. Tests below
        // rely on 31 being released without being in this list.
        ASSERT_EQ(agente->Contexto.FolhasExpWeb, "01,90,");
        // Observed only from here on, so what the set-up did to the controls is not in the record.
        agente->Janela.Observa(&registro);
    }
    void TearDown() override {
        // The record is a member of this class and is destroyed before the base's members, so the
        // window must let go of it first.
        agente->Janela.DeixaDeObservar(&registro);
        GrupoTeste::TearDown();
    }

    void Dados(const std::vector<std::string>& sql) { programa.Dados.Executa(sql); }
    // The insert names no columns and so depends on the table's column order: company, period,
    // payroll, CODTOM, FEXIND. 'F' is a closed header; the tests use 'A' for one still open.
    void Cabecalho(const std::string& anomes, const std::string& folha, const std::string& fexind) {
        Dados({"INSERT INTO KVMMST VALUES ('0001', '" + anomes + "', '" + folha + "', '0000', '" +
               fexind + "')"});
    }
    // Level and CODTOM are fixed, so two calls must differ in company, period or payroll. The
    // total is pasted without quotes and has to be a valid SQL number.
    void Gps(const std::string& emp, const std::string& anomes, const std::string& folha,
             const std::string& totgps) {
        Dados({"INSERT INTO KVMGPS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, TOTGPS) VALUES ('" +
               emp + "', '01', '" + anomes + "', '" + folha + "', '0000', " + totgps + ")"});
    }
    // Runs `f` just before group 7, as a group-5 row would leave the run state.
    void AntesDoGrupo7(std::function<void()> f) {
        auto& grupos = agente->Export.Grupos;
        auto g7 = std::find_if(grupos.begin(), grupos.end(),
                               [](const auto& g) { return g.Codigo == "7"; });
        ASSERT_NE(g7, grupos.end());
        // The entry is not taken out again by this helper. The insertion also invalidates
        // iterators into the list, so none may be kept across this call.
        grupos.insert(g7, {"antes7", std::move(f)});
    }

    Registro registro;
};

TEST_F(Grupo7Test, RunsLastAndAnEmptySelectionShowsOnlyItsCheckingText) {
    auto& grupos = agente->Export.Grupos;
    ASSERT_FALSE(grupos.empty());
    EXPECT_EQ(grupos.back().Codigo, "7");
    std::string mensagem;
    // Reads the caption from a group placed after "7", at the moment "7" has finished, so that
    // nothing the run shows afterwards counts. It is added only after the check that "7" is last.
    grupos.push_back({"depois", [&] { mensagem = agente->Janela.LbMensagem.Caption(); }});
    // Marker texts: if they survive the run, an empty selection wrote neither label.
    agente->Janela.LbIdent1.SetCaption("antes");
    agente->Janela.LbNome1.SetCaption("antes");
    Roda();
    EXPECT_EQ(mensagem, "Checando Movto Empresa");
    EXPECT_EQ(agente->Janela.LbIdent1.Caption(), "antes");
    EXPECT_EQ(agente->Janela.LbNome1.Caption(), "antes");
}

TEST_F(Grupo7Test, UnpublishedCompanyRowsLeaveOneByOne) {
    // Payroll 31 needs no list and no header, so only the company's EXPWEB 'N' can keep this
    // movement from the portal.
    Gps("0002", "2024-03", "31", "100");
    Fila("MVE", {"0002", "2024-03", "", "5010"});
    Fila("MVE", {"0002", "2024-03", "", "5030"});
    Fila("MVE", {"0002", "2024-03", "", "5040"});
    EXPECT_EQ(Roda().Total(), 0);
    EXPECT_TRUE(FilaRestante().empty());
    EXPECT_TRUE(Portal("SELECT * FROM KVMGPS").empty());
    EXPECT_EQ(registro.Posicoes("BrPerc1", 3), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(registro.Textos("LbNome1").empty()) << "an unpublished company is not shown";
}

TEST_F(Grupo7Test, PayrollsAlwaysReleasedGoOutWithoutListOrHeader) {
    // Payroll 31 has EXPWEB 'N' and no header row here. The values also show the conversions: 1500
    // arrives as 1500,00, the date as 10/04/2024, and JO'AO loses its quote.
    Dados(
        {"INSERT INTO KVMGPS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, GPSFPA, GPSFAP, TOTGPS, "
         "DATEMI, "
         "NOMUSU, RETNFST, HOREMI, OBSERV) VALUES ('0001', '01', '2024-03', '31', '0000', '2100', "
         "'1,0000', 1500, '2024-04-10', 'JO''AO', 12.5, '10:00', 'X')",
         "INSERT INTO KVMGPS2 (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, NOTAS1, TOTNFS, RETNFS) "
         "VALUES "
         "('0001', '01', '2024-03', '31', '0000', 'NF 1', 100, 11)"});
    Fila("MVE", {"0001", "2024-03", "", "5010"});
    Fila("MVE", {"0001", "2024-03", "", "5020"});
    Rastreia();
    EXPECT_EQ(Roda().Total(), 2);
    EXPECT_EQ(
        Portal("SELECT CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, GPSFPA, GPSFAP, TOTGPS, DATEMI, "
               "NOMUSU, RETNFST FROM KVMGPS"),
        Linhas{"0001|01|2024-03|31|0000|2100|1,0000|1500,00|10/04/2024|JOAO|12,50"});
    const std::string tudo = Rastro();
    // Checked in the statement's text: the notes columns the payroll row leaves unset go out as
    // empty strings, not as NULL.
    EXPECT_NE(
        tudo.find("INSERT INTO KVMGPS2 (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, NOTAS1, NOTAS2, "
                  "NOTAS3, NOTAS4, TOTNFS, RETNFS) Values  ('0001', '01', '2024-03', '31', "
                  "'0000', 'NF 1', '', '', '', '100,00', '11,00')"),
        std::string::npos)
        << tudo;
    EXPECT_EQ(agente->Janela.LbNome1.Caption(), "0001 ACME");
    EXPECT_EQ(FilaRestante().size(), 2u) << "rows that wrote stay for the next run";

    // With the payroll unchanged the second run finds the portal in step, writes nothing, and only
    // then do the rows leave the queue.
    EXPECT_EQ(Roda().Total(), 0);
    EXPECT_TRUE(FilaRestante().empty());
}

TEST_F(Grupo7Test, ListedPayrollWaitsForItsHeaderToClose) {
    Cabecalho("2024-03", "01", "A");
    Dados(
        {"INSERT INTO KVMPIS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, PISREC, VALPIS, DATEMI) "
         "VALUES "
         "('0001', '01', '2024-03', '01', '0000', '8301', 45.1, '2024-04-05')",
         "INSERT INTO KVMPIS (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, PISREC, VALPIS) VALUES "
         "('0001', '01', '2024-04', '05', '0000', '8301', 1)"});
    Fila("MVE", {"0001", "2024-03", "", "5040"});
    Fila("MVE",
         {"0001", "2024-04", "", "5040"});  // payroll 05 is not for the web: nothing to wait for
    EXPECT_EQ(Roda().Total(), 0);
    EXPECT_TRUE(Portal("SELECT * FROM KVMPIS").empty());
    EXPECT_EQ(FilaRestante(), Linhas{"0001|2024-03||5040"});

    // Closing the header is the only change between the runs: the first leaves the March row
    // waiting, the second writes it, the third finds it in step and drops it.
    Dados({"UPDATE KVMMST SET FEXIND = 'F'"});
    EXPECT_EQ(Roda().Total(), 1);
    EXPECT_EQ(Portal("SELECT ANOMES, CODFOL, PISREC, VALPIS, DATEMI FROM KVMPIS"),
              Linhas{"2024-03|01|8301|45,10|05/04/2024"});
    EXPECT_EQ(Roda().Total(), 0);
    EXPECT_TRUE(FilaRestante().empty());
}

TEST_F(Grupo7Test, KindsOfOneCompanyAreOneBlock) {
    Cabecalho("2024-03", "01", "F");
    Gps("0001", "2024-03", "01", "900");
    Dados(
        {"INSERT INTO KVMSFP (CODEMP, CODNIV, ANOMES, CODFOL, CODTOM, SFPREC, LIQSFP, DATGER, "
         "HORGER) VALUES ('0001', '01', '2024-03', '01', '0000', '115', 80, '2024-04-07', "
         "'08:00')"});
    Fila("MVE", {"0001", "2024-03", "", "5010"});
    Fila("MVE", {"0001", "2024-03", "", "5030"});
    EXPECT_EQ(Roda().Total(), 2);
    EXPECT_EQ(Portal("SELECT TOTGPS FROM KVMGPS"), Linhas{"900,00"});
    EXPECT_EQ(Portal("SELECT SFPREC, LIQSFP, DATGER FROM KVMSFP"), Linhas{"115|80,00|07/04/2024"});
    // The company label is set once for two rows, while the kind label changes with each: this is
    // what makes them one block.
    EXPECT_EQ(registro.Textos("LbNome1"), Linhas{"0001 ACME"});
    EXPECT_EQ(registro.Textos("LbNome2"), (Linhas{"GPS Empresa", "SFP Empresa"}));
    EXPECT_EQ(registro.Posicoes("BrPerc1", 2), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(agente->Janela.BrPerc2.Position(), 2);
    EXPECT_EQ(agente->Janela.LbIdent1.Caption(), "Movto Empresa");
}

TEST_F(Grupo7Test, PeriodComesFromTheQueueRowNeverFromAnEarlierGroup) {
    Cabecalho("2024-02", "01", "F");
    Cabecalho("2024-03", "01", "F");
    Gps("0001", "2024-02", "01", "200");
    Gps("0001", "2024-03", "01", "300");
    // A group-5 row of February left its period behind.
    AntesDoGrupo7([this] { agente->Contexto.AnoMes = "2024-02"; });
    // The period sits in the third code here, with the second empty; either place is accepted. Had
    // February been taken from the context, 200,00 would have gone out instead of 300,00.
    Fila("MVE", {"0001", "", "2024-03", "5010"});
    EXPECT_EQ(Roda().Total(), 1);
    EXPECT_EQ(Portal("SELECT ANOMES, TOTGPS FROM KVMGPS"), Linhas{"2024-03|300,00"});
    EXPECT_EQ(agente->Contexto.AnoMes, "2024-03");
    // February was never queued.
    Diferenca(
        "KVMGPS incluir CODEMP='0001' AND CODNIV='01' AND ANOMES='2024-02' AND CODFOL='01' AND "
        "CODTOM='0000'");
}

TEST_F(Grupo7Test, RowWithoutPeriodJudgesEveryPeriodByItsOwn) {
    Cabecalho("2024-02", "01", "F");
    Cabecalho("2024-03", "01", "A");
    Gps("0001", "2024-02", "01", "200");
    Gps("0001", "2024-03", "01", "300");
    Gps("0001", "2024-03", "31", "310");
    // Had the left-over March been used, February would be missed and March's closed check
    // would decide for every row.
    AntesDoGrupo7([this] { agente->Contexto.AnoMes = "2024-03"; });
    Fila("MVE", {"0001", "", "", "5010"});
    // February's 01 is closed and March's 31 needs no header, so two go out. March's 01 is still
    // open and keeps the queue row for the next run.
    EXPECT_EQ(Roda().Total(), 2);
    EXPECT_EQ(Portal("SELECT ANOMES, CODFOL, TOTGPS FROM KVMGPS ORDER BY ANOMES, CODFOL"),
              (Linhas{"2024-02|01|200,00", "2024-03|31|310,00"}));
    EXPECT_EQ(FilaRestante().size(), 1u);

    Dados({"UPDATE KVMMST SET FEXIND = 'F'"});
    EXPECT_EQ(Roda().Total(), 1);
    EXPECT_EQ(Portal("SELECT ANOMES, CODFOL FROM KVMGPS ORDER BY ANOMES, CODFOL"),
              (Linhas{"2024-02|01", "2024-03|01", "2024-03|31"}));
    EXPECT_EQ(Roda().Total(), 0);
    EXPECT_TRUE(FilaRestante().empty());
}

TEST_F(Grupo7Test, ProvisionsPayrollNeedsItsHeaderClosedWhateverEmployeeIsInHand) {
    // March is open and April closed. The employee below left in March, so a decision that looked
    // at the employee in hand would show in that month.
    Cabecalho("2024-03", "90", "A");
    Cabecalho("2024-04", "90", "F");
    Gps("0001", "2024-03", "90", "30");
    Gps("0001", "2024-04", "90", "40");
    Dados(
        {"INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN, DATDEM) VALUES ('0001', '0000100', 'ANA', "
         "'2024-03-15')"});
    // A group-5 row of an employee who left in March is the last one handled.
    AntesDoGrupo7([this] {
        std::string r;
        agente->Conexoes.KvmCad.acessa_KvcCad(52, "0001", "0000100", r);
        agente->Contexto.CodEmp = "0001";
        agente->Contexto.CodCad = "0000100";
    });
    Fila("MVE", {"0001", "", "", "5010"});
    EXPECT_EQ(Roda().Total(), 1);
    EXPECT_EQ(Portal("SELECT ANOMES, CODFOL FROM KVMGPS"), Linhas{"2024-04|90"});
    EXPECT_EQ(FilaRestante().size(), 1u) << "March waits for its header";
}

TEST_F(Grupo7Test, RowsNamingNoCompanyOrNoKindWriteNothing) {
    // Payroll 31 would go out under any valid row, so an empty portal is due to the four bad rows
    // alone.
    Gps("0001", "2024-03", "31", "100");
    // Cut to four characters this code would become 0001 and publish the movement.
    Fila("MVE", {"00011", "2024-03", "", "5010"});  // not company 0001
    Fila("MVE", {"", "2024-03", "", "5010"});
    Fila("MVE", {"0001", "2024-03", "", "5099"});
    Fila("XYZ", {"0001", "2024-03", "", "5010"});
    EXPECT_EQ(Roda().Total(), 0);
    EXPECT_TRUE(Portal("SELECT * FROM KVMGPS").empty());
    EXPECT_TRUE(FilaRestante().empty());
    // No row named the movement rightly.
    Diferenca(
        "KVMGPS incluir CODEMP='0001' AND CODNIV='01' AND ANOMES='2024-03' AND CODFOL='31' AND "
        "CODTOM='0000'");
}

}  // namespace
}  // namespace kv

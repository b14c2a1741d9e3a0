// Group "1" end to end: payroll reference rows and queue rows in, runs, portal and queue out.
#include <gtest/gtest.h>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

// Each test writes source rows into the payroll with Dados, names them in the queue with Fila, and
// calls Roda for one run of the agent. It then compares the portal rows, the counters and the
// window captions, and looks at FilaRestante to see which queue rows the run kept. A queue row is
// a subgroup code followed by the key of the record, so a payroll row without one is not sent.
class Grupo1Test : public teste::GrupoTeste {
  protected:
    Grupo1Test() : GrupoTeste("1") {
        // The client's row is one of constants, due whatever the payroll holds: the portal only
        // gets it from an "ESC" queue row, which most tests here do not send.
        Diferenca(SemLinhaDoCliente);
    }
    // The blank at the end belongs to the text: the entries of the refusal test put the record's
    // condition after it, and this row has none.
    static constexpr const char* SemLinhaDoCliente = "KVTESC incluir ";

    // Runs the statements directly on the payroll database. Nothing is queued by this, so the test
    // must call Fila for each record the run is to look at.
    void Dados(const std::vector<std::string>& sql) { programa.Dados.Executa(sql); }
};

using Esperado = std::vector<std::string>;

TEST_F(Grupo1Test, InsertKeepsTheRowUntilARunFindsThePortalInStep) {
    // The values exercise the conversions. The doubled quote is SQL for D'AVILA, and the second
    // branch has neither NUMERO nor ESTADO, so the separators that go before them must be left out
    // as well.
    Dados({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'BANCO D''AVILA')",
           "INSERT INTO KVTAGE (CODBAN, CODAGE, DESCRI, ENDERE, NUMERO, BAIRRO, CIDADE, ESTADO) "
           "VALUES ('001', '0100', 'CENTRO', 'RUA A', '12', 'CENTRO', 'RECIFE', 'PE')",
           "INSERT INTO KVTAGE (CODBAN, CODAGE, DESCRI, ENDERE, NUMERO, BAIRRO, CIDADE, ESTADO) "
           "VALUES ('001', '0200', 'NORTE', 'RUA B', '', 'BOA VISTA', 'OLINDA', '')",
           "INSERT INTO KVTCAU (CODCAU, DESCRI, TIPCAU) VALUES ('01', 'PEDIDO', '2')",
           "INSERT INTO KVTSIN (CODSIN, RAZSOC) VALUES ('0001', 'SINDICATO X')",
           "INSERT INTO KVTSIN2 (CODSIN, CLASSE, DESCRI) VALUES ('0001', 'A', 'CLASSE A')",
           "INSERT INTO KVTFOL (CODFOL, MESREF, DESCRI, LIBWEB, EXPWEB) VALUES ('01', '00', "
           "'MENSAL', 'S', 'S')",
           "INSERT INTO KVTFER (TABFER, DATFER, DESFER) VALUES ('0001', '2006-09-07', "
           "'INDEPENDENCIA')",
           "INSERT INTO KVTVER (TABVER, CODVER, NOMVER, TIPVER, LIBWEB, GRURCT) VALUES ('0000', "
           "'0010', 'SALARIO', 'P', 'N', 'G1')"});
    // The key parts follow the subgroup in the order the look-up needs them. A holiday is queued
    // with its date as day/month/year, although the payroll row above was written as 2006-09-07.
    Fila("BCO", {"001"});
    Fila("AGE", {"001", "0100"});
    Fila("AGE", {"001", "0200"});
    Fila("CAU", {"01"});
    Fila("SIN", {"0001"});
    Fila("CLA", {"0001", "A"});
    Fila("FOL", {"01", "00"});
    Fila("FER", {"0001", "07/09/2006"});
    Fila("VER", {"0000", "0010"});

    auto r1 = Roda();
    // Nine queue rows, each for a record the portal lacks, so nine inserts and no update.
    EXPECT_EQ(r1.Incluidos, 9);
    EXPECT_EQ(r1.Alterados, 0);
    EXPECT_EQ(agente->Janela.LbRegInc.Caption(), "9");
    EXPECT_EQ(agente->Janela.LbMensagem.Caption(), "9 Registros processados");
    // The apostrophe is dropped on the way to the portal, not escaped: D'AVILA arrives as DAVILA.
    EXPECT_EQ(Portal("SELECT CODBAN, DESCRI FROM KVTBCO"), Esperado{"001|BANCO DAVILA"});
    // ENDERE joins street and number, CIDEST joins city and state. With both parts they give "RUA
    // A, 12" and "RECIFE-PE"; with the second part empty, "RUA B" and "OLINDA" stand without comma
    // or dash.
    EXPECT_EQ(Portal("SELECT CODAGE, ENDERE, CIDEST FROM KVTAGE ORDER BY CODAGE"),
              (Esperado{"0100|RUA A, 12|RECIFE-PE", "0200|RUA B|OLINDA"}));
    EXPECT_EQ(Portal("SELECT CODSIN, DESCRI FROM KVTSIN"), Esperado{"0001|SINDICATO X"});
    EXPECT_EQ(Portal("SELECT CODFOL, MESREF, DESCRI, LIBWEB FROM KVTFOL"),
              Esperado{"01|00|MENSAL|S"});
    // The portal holds the date as text in the day/month/year form of the queue key.
    EXPECT_EQ(Portal("SELECT TABFER, DATFER, DESFER FROM KVTFER"),
              Esperado{"0001|07/09/2006|INDEPENDENCIA"});
    // LIBWEB of the payroll arrives as MOSTRA. The item is sent although it is "N", because its
    // TIPVER "P" is enough by itself.
    EXPECT_EQ(Portal("SELECT CODVER, NOMVER, MOSTRA, GRURCT FROM KVTVER"),
              Esperado{"0010|SALARIO|N|G1"});
    EXPECT_EQ(FilaRestante().size(), 9u) << "rows that wrote stay for the next run";

    // Nothing changed: the next run writes nothing and empties the queue.
    auto r2 = Roda();
    // The counters belong to one run: they are back at 0 here after the 9 of the run before.
    EXPECT_EQ(r2.Incluidos, 0);
    EXPECT_EQ(r2.Alterados, 0);
    EXPECT_TRUE(FilaRestante().empty());
}

TEST_F(Grupo1Test, UpdateSendsOnlyChangedColumnsAndDeleteFollowsTheSource) {
    // Three cases in one run: cause 01 differs from the portal in DESCRI, 02 is equal on both
    // sides, and 03 is absent here but present in the portal.
    Dados({"INSERT INTO KVTCAU (CODCAU, DESCRI, TIPCAU) VALUES ('01', 'PEDIDO DE DEMISSAO', '2')",
           "INSERT INTO KVTCAU (CODCAU, DESCRI, TIPCAU) VALUES ('02', 'IGUAL', '1')"});
    programa.Portal.Executa(
        {"INSERT INTO KVTCAU (CODCAU, DESCRI, TIPCAU) VALUES ('01', 'ANTIGO', '2')",
         "INSERT INTO KVTCAU (CODCAU, DESCRI, TIPCAU) VALUES ('02', 'IGUAL', '1')",
         "INSERT INTO KVTCAU (CODCAU, DESCRI, TIPCAU) VALUES ('03', 'SUMIU', '1')"});
    Fila("CAU", {"01"});
    Fila("CAU", {"02"});
    Fila("CAU", {"03"});
    // Tracing must start before the run, since the statements are read back from it below.
    Rastreia();
    auto r = Roda();
    // The counter covers the update of 01. Cause 02 needed no write, and the deletion of 03 is not
    // counted as a change.
    EXPECT_EQ(r.Alterados, 1);
    EXPECT_EQ(Portal("SELECT CODCAU, DESCRI, TIPCAU FROM KVTCAU ORDER BY CODCAU"),
              (Esperado{"01|PEDIDO DE DEMISSAO|2", "02|IGUAL|1"}));
    // The row that caused the update waits for another run, while the equal record and the deleted
    // one leave at once. The last field is empty because a cause has a key of one part.
    EXPECT_EQ(FilaRestante(), Esperado{"CAU|01|"});
    const std::string tudo = Rastro();
    // TIPCAU is "2" on both sides, so it must not appear in the SET list. The two blanks before
    // SET are part of the statement and the search needs them.
    EXPECT_NE(tudo.find("UPDATE KVTCAU  SET DESCRI='PEDIDO DE DEMISSAO' WHERE CODCAU='01'"),
              std::string::npos)
        << tudo;
    EXPECT_NE(tudo.find("DELETE FROM KVTCAU WHERE CODCAU='03'"), std::string::npos) << tudo;
}

TEST_F(Grupo1Test, FiltersAndAlwaysDeletedSubgroups) {
    Dados(
        {"INSERT INTO KVTCRG (TABCRG, CODCRG, DESCRI, ABREVI, NUMCBO) VALUES ('0001', '10', "
         "'ANALISTA', 'AN', '1234')",
         "INSERT INTO KVTFRE (TABJOR, CODFRE, DESCRI, DESHR1, DESHR2, TOTDIA, TOTSEM, TOTMES) "
         "VALUES ('0002', '01', 'COMERCIAL', '8-12', '13-17', '08:00', '44:00', '220:00')",
         "INSERT INTO KVTVER (TABVER, CODVER, NOMVER, TIPVER, LIBWEB) VALUES ('0001', '0010', 'X', "
         "'P', 'S')",
         "INSERT INTO KVTVER (TABVER, CODVER, NOMVER, TIPVER, LIBWEB) VALUES ('0000', '0020', "
         "'BASE', 'B', 'N')",
         "INSERT INTO KVTFOL (CODFOL, MESREF, DESCRI, LIBWEB) VALUES ('02', '01', 'DE MES', 'S')"});
    // Both rows must disappear in the run. The KVTFOL row is seeded without a value for MESREF and
    // must still be found by the queue row with "00".
    programa.Portal.Executa(
        {"INSERT INTO KVTVER (TABVER, CODVER, NOMVER, MOSTRA) VALUES ('0000', '0020', 'BASE', 'N')",
         "INSERT INTO KVTFOL (CODFOL, DESCRI, LIBWEB) VALUES ('09', 'VELHA', 'S')"});
    Fila("CRG", {"0001", "10"});
    Fila("FRE", {"0002", "01"});
    Fila("VER", {"0001", "0010"});  // not table "0000": no look-up at all
    Fila("VER", {"0000", "0020"});  // neither P/V/D/A nor released: removed from the portal
    Fila("FOL", {"02", "01"});      // not "00": nothing
    Fila("FOL", {"09", "00"});      // definition gone: the portal row the agent wrote goes
    // A date of zeros and, below it, an unknown subgroup: neither stops the run or writes
    // anything, and both rows leave the queue.
    Fila("FER", {"0001", "00/00/0000"});
    Fila("XYZ", {"1"});
    auto r = Roda();
    // The two inserts are the CRG and FRE records; the other six queue rows delete or do nothing.
    EXPECT_EQ(r.Incluidos, 2);
    EXPECT_EQ(Portal("SELECT TABCRG, CODCRG, DESCRI, ABREVI, NUMCBO FROM KVTCRG"),
              Esperado{"0001|10|ANALISTA|AN|1234"});
    // The payroll's TABJOR is TABFRE in the portal.
    EXPECT_EQ(Portal("SELECT TABFRE, CODFRE, TOTMES FROM KVTFRE"), Esperado{"0002|01|220:00"});
    EXPECT_TRUE(Portal("SELECT * FROM KVTVER").empty());
    EXPECT_TRUE(Portal("SELECT * FROM KVTFOL").empty());
    EXPECT_TRUE(FilaRestante().empty()) << "CRG and FRE leave the queue even after an insert";
}

TEST_F(Grupo1Test, ClientDataFillsTheSingleRowFromTheParameterTexts) {
    // The first text is a list of NAME=value; items, from which NOMCLI gives the name without its
    // semicolon. The second is an address used whole.
    Dados({"INSERT INTO KVWGER (IDENTI, INFORM1) VALUES ('SYSCLI1', 'NOMCLI=ACME LTDA;CNPJ=1;')",
           "INSERT INTO KVWGER (IDENTI, INFORM1) VALUES ('SYSEMA1', 'rh@acme.com')"});
    // This test does queue ESC rows, so the client's row reaches the portal and the difference
    // declared in the constructor must not be expected.
    DiferencasEsperadas.clear();
    // The key of an ESC row does not choose a record: "" and "x" both lead to the same single row,
    // so one inserts it and the other finds it equal.
    Fila("ESC", {""});
    Fila("ESC", {"x"});
    auto r = Roda();
    EXPECT_EQ(r.Incluidos, 1);
    EXPECT_EQ(Portal("SELECT NOMESC, EMAIL1, EMAIL2, EMAIL3 FROM KVTESC"),
              Esperado{"ACME LTDA|rh@acme.com||"});
    // The second ESC row found the row in step and left the queue.
    EXPECT_EQ(FilaRestante().size(), 1u);
}

TEST_F(Grupo1Test, TwoRowsForOneRecordAndCancelBeforeTheGroup) {
    Dados({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'A')"});
    Fila("BCO", {"001"});
    Fila("BCO", {"001"});
    Roda();
    EXPECT_EQ(FilaRestante(), Esperado{"BCO|001|"})
        << "the first inserted, the second found it in step";

    // The added group goes in front of group "1" and presses cancel, so the run is already
    // cancelled when group "1" gets its turn.
    agente->Export.Grupos.insert(agente->Export.Grupos.begin(),
                                 {"x", [this] { agente->Atualizacao.BtCancelarClick(); }});
    // Bank 002 has no payroll row, which does not matter here: the queue now holds 001 and 002,
    // and the run stops before looking either up.
    Fila("BCO", {"002"});
    Roda();
    EXPECT_EQ(agente->Janela.LbMensagem.Caption(), "2 Registros processados")
        << "selected and counted";
    EXPECT_EQ(FilaRestante().size(), 2u) << "but none handled";
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// What one handled record costs: one select on each side, at most one write, one queue
// delete; nothing else grows with the queue.
TEST_F(Grupo1Test, EachRecordCostsOneSelectPerSideAndOneQueueDelete) {
    // The payroll connection and the portal connection count their own statements. The queue
    // deletes show up on the payroll side.
    auto& dad = agente->Conexoes.Kvmdad.SGDBVardelD;
    auto& net = agente->Conexoes.KvmNet.SGDBVardelN;
    // Measures one whole run. The pair copies both counters, so a later reset does not change
    // figures already returned.
    auto mede = [&] {
        dad.ZeraContador();
        net.ZeraContador();
        Roda();
        return std::pair{dad.Contador(), net.Contador()};
    };
    mede();                                    // the first run upgrades the portal
    const auto [dadVazio, netVazio] = mede();  // connection, upgrade probes, empty queues

    // Codes 100 to 111, written alike on both sides, so every record is found in step: its queue
    // row goes and the portal gets no write.
    constexpr int N = 12;
    for (int i = 0; i < N; ++i) {
        const std::string cod = std::to_string(100 + i);
        Dados({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('" + cod + "', 'BANCO " + cod + "')"});
        programa.Portal.Executa(
            {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('" + cod + "', 'BANCO " + cod + "')"});
        Fila("BCO", {cod});
    }
    const auto [dadN, netN] = mede();
    EXPECT_TRUE(FilaRestante().empty());
    // Subtracting the empty run leaves the cost of the records alone. With 12 records the
    // difference must be 12; a second look-up per record would make it 24.
    EXPECT_EQ(dadN.selects - dadVazio.selects, static_cast<std::uint64_t>(N));
    EXPECT_EQ(dadN.comandos - dadVazio.comandos, static_cast<std::uint64_t>(N));  // queue deletes
    EXPECT_EQ(netN.selects - netVazio.selects, static_cast<std::uint64_t>(N));
    // No portal write for records already equal.
    EXPECT_EQ(netN.comandos - netVazio.comandos, 0u);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A record the portal refuses keeps its queue row and is reported; the rows after it, and the
// groups after it, still run.
TEST_F(Grupo1Test, ARefusedRecordIsReportedAndTheRunGoesOn) {
    // The bank and job descriptions are longer than the five characters their portal columns will
    // allow below; the cause between them fits and must get through.
    Dados({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'NOME LONGO DEMAIS')",
           "INSERT INTO KVTCAU (CODCAU, DESCRI, TIPCAU) VALUES ('01', 'PEDIDO', '2')",
           "INSERT INTO KVTCRG (TABCRG, CODCRG, DESCRI) VALUES ('0001', '10', 'CARGO LONGO "
           "DEMAIS')"});
    // Portal columns narrower than the values.
    programa.Portal.Executa(
        {"DROP TABLE KVTBCO", "CREATE TABLE KVTBCO (CODBAN VARCHAR(5) NOT NULL, DESCRI VARCHAR(5))",
         "DROP TABLE KVTCRG",
         "CREATE TABLE KVTCRG (TABCRG VARCHAR(4), CODCRG VARCHAR(10), DESCRI VARCHAR(5), "
         "ABREVI VARCHAR(20), NUMCBO VARCHAR(10))"});
    Fila("BCO", {"001"});
    Fila("CAU", {"01"});
    Fila("CRG", {"0001", "10"});  // would always leave the queue: not when refused
    bool grupoSeguinte = false;
    // Placed after group "1", so the flag shows that a refusal does not end the run. The lambda
    // holds a reference to the local flag, which is still alive during Roda.
    agente->Export.Grupos.push_back({"9", [&] { grupoSeguinte = true; }});

    Roda(ResultadoAtualizacao::Recusas);
    EXPECT_TRUE(grupoSeguinte);
    // Captions are kept in code page 1252 while this source is UTF-8, so the accented text has to
    // be converted before comparing.
    EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Falha na última Atualização"));
    // Must stop the test on a wrong count, because the next lines index the list.
    ASSERT_EQ(agente->Export.Falhas.size(), 2u);
    EXPECT_EQ(agente->Export.Falhas[0].Tabela, "KVTBCO");
    EXPECT_EQ(agente->Export.Falhas[0].Condicao, "CODBAN='001'");
    EXPECT_EQ(Portal("SELECT CODCAU FROM KVTCAU"), Esperado{"01"});
    // The rows stay for two reasons: BCO and CRG because they were refused, CAU because it was
    // written and awaits a run that finds it equal.
    EXPECT_EQ(FilaRestante(), (Esperado{"BCO|001|", "CAU|01|", "CRG|0001|10"}));
    // The two refused records leave the portal unlike the payroll, so they are declared as
    // expected differences, each with table, outcome and condition.
    Diferenca("KVTBCO recusada CODBAN='001'");
    Diferenca("KVTCRG recusada TABCRG='0001' AND CODCRG='10'");
    ASSERT_FALSE(programa.Roteiro.Exibidas.empty());
    EXPECT_NE(programa.Roteiro.Exibidas.back().Texto.find("2 registro(s) recusado(s)"),
              std::string::npos);
}

}  // namespace
}  // namespace kv

// Group "0" end to end: code lists in the parameter database and queue rows in, runs, portal
// lists and queue out.
#include <gtest/gtest.h>

#include <map>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using Esperado = std::vector<std::string>;

// Every caption each label takes during a run, in order (the groups after this one clear
// some of them at their start).
class Legendas : public ObservadorJanela {
  public:
    void ControleAlterado(const EstadoControle& e) override {
        if (!e.Texto.empty()) De[e.Nome].push_back(utf8(e.Texto));
    }
    std::map<std::string, std::vector<std::string>> De;
};

class Grupo0Test : public teste::GrupoTeste {
  protected:
    Grupo0Test() : GrupoTeste("0") {}

    // descri: UTF-8, apostrophes allowed.
    void Parametro(const std::string& identi, const std::string& codigo,
                   const std::string& descri) {
        programa.Parametros.Executa({"INSERT INTO KVTPAR (IDENTI, CODIGO, DESCRI) VALUES (" +
                                     teste::Literal(identi) + ", " + teste::Literal(codigo) + ", " +
                                     teste::Literal(cp1252(descri)) + ")"});
    }
    // The portal's rows in UTF-8.
    std::vector<std::string> Portal(const std::string& sql) const {
        auto linhas = GrupoTeste::Portal(sql);
        for (auto& l : linhas) l = utf8(l);
        return linhas;
    }
    std::vector<std::string> Lista(const std::string& tabela) {
        return Portal("SELECT CODIGO, DESCRI FROM " + tabela + " ORDER BY CODIGO");
    }
};

TEST_F(Grupo0Test, CopiesEachCodeIntoItsListAndKeepsWrittenRowsForTheNextRun) {
    Parametro("TABSEX", "M", "MASCULINO");
    Parametro("TABSEX", "F", "FEMININO");
    Parametro("TABSEX", "I", "IGNORADO");
    Parametro("TABCIV", "S", "SOLTEIRO");
    Parametro("TABINS", "1", "ANALFABETO");
    Parametro("TABNAC", "10", "BRASILEIRO D'ÁVILA \"NATO\"");
    programa.Portal.Executa({"INSERT INTO KVXSEX (CODIGO, DESCRI) VALUES ('F', 'FEMININO')",
                             "INSERT INTO KVXSEX (CODIGO, DESCRI) VALUES ('I', 'IGNORAD')",
                             "INSERT INTO KVXSEX (CODIGO, DESCRI) VALUES ('Z', 'SUMIU DO PAR')"});
    Fila("PAR", {"TABSEX", "M"});  // new: inserted
    Fila("PAR", {"TABSEX", "F"});  // in step: no statement
    Fila("PAR", {"TABSEX", "I"});  // changed: updated
    Fila("PAR", {"TABSEX", "Z"});  // gone from the code list: portal left alone
    Fila("PAR", {"TABCIV", "s"});  // keyed as the parameter database spells it
    Fila("PAR", {"TABINS", "1"});
    Fila("PAR", {"TABNAC", "10"});  // quotes removed
    Fila("PAR", {"TABXYZ", "1"});   // a list the portal does not keep
    Legendas legendas;
    agente->Janela.Observa(&legendas);
    Rastreia();

    Roda();
    agente->Janela.DeixaDeObservar(&legendas);
    EXPECT_EQ(agente->Contexto.QtdeIncluidos, 4);
    EXPECT_EQ(agente->Contexto.QtdeAlterados, 1);
    EXPECT_EQ(Lista("KVXSEX"),
              (Esperado{"F|FEMININO", "I|IGNORADO", "M|MASCULINO", "Z|SUMIU DO PAR"}));
    EXPECT_EQ(Lista("KVXCIV"), Esperado{"S|SOLTEIRO"});
    EXPECT_EQ(Lista("KVXINS"), Esperado{"1|ANALFABETO"});
    EXPECT_EQ(Lista("KVXNAC"), Esperado{"10|BRASILEIRO DÁVILA NATO"});
    EXPECT_EQ(FilaRestante(), (Esperado{"PAR|TABCIV|s", "PAR|TABINS|1", "PAR|TABNAC|10",
                                        "PAR|TABSEX|I", "PAR|TABSEX|M"}));
    const std::string rastro = Rastro();
    // (the trace leaves out the blank that ends an INSERT)
    EXPECT_NE(rastro.find("INSERT INTO KVXSEX (CODIGO, DESCRI) Values  ('M', 'MASCULINO');"),
              std::string::npos)
        << rastro;
    EXPECT_NE(rastro.find("UPDATE KVXSEX  SET DESCRI='IGNORADO' WHERE CODIGO='I'"),
              std::string::npos)
        << rastro;
    EXPECT_EQ(rastro.find("KVXSEX WHERE CODIGO='Z'"), std::string::npos) << rastro;
    // The list's title while its rows are handled; an unknown list shows none of its own.
    EXPECT_EQ(legendas.De["LbNome2"],
              (Esperado{"Estado Civil", "Instruções", "Nacionalidades", "Sexo"}));
    EXPECT_EQ(agente->Janela.LbIdent1.Caption(), "Parametros Sistema");
    EXPECT_EQ(agente->Janela.BrPerc1.Max(), 8);
    EXPECT_EQ(agente->Janela.BrPerc1.Position(), 8);
    EXPECT_EQ(legendas.De["LbQuant1"].back(), "8");

    // Nothing changed since: the next run writes nothing and empties the queue.
    Roda();
    EXPECT_EQ(agente->Contexto.QtdeIncluidos, 0);
    EXPECT_EQ(agente->Contexto.QtdeAlterados, 0);
    EXPECT_TRUE(FilaRestante().empty());
}

TEST_F(Grupo0Test, DescriptionRulesOfTheKindsOfInformationAndOfPayItem) {
    struct Caso {
        const char* identi;
        const char* codigo;
        const char* descri;
        const char* tabela;
        const char* portal;
    };
    const Caso casos[] = {
        {"TIPINF", "H", "Horas - Informação de horas", "KVXINF", "Horas"},
        {"TIPINF", "V", "Valor- em reais", "KVXINF", "Valo"},  // the character before the dash goes
        {"TIPINF", "D", "-Dias", "KVXINF", "-Dias"},           // dash first: unchanged
        {"TIPINF", "X", "X-Y", "KVXINF", ""},                  // dash second: nothing left
        {"TIPINF", "Q", "Quantidade", "KVXINF", "Quantidade"},
        {"TIPVER", "P", "P - Provento", "KVXVER", "Provento"},
        {"TIPVER", "D", "D -Desconto", "KVXVER", "esconto"},  // the character after the dash goes
        {"TIPVER", "B", "Base de cálculo", "KVXVER", "Base de cálculo"},
        {"TIPVER", "F", "F-", "KVXVER", ""},
        {"TABRAC", "1", "Branca - A", "KVXRAC", "Branca - A"},  // other lists: unchanged
    };
    for (const auto& c : casos) {
        Parametro(c.identi, c.codigo, c.descri);
        Fila("PAR", {c.identi, c.codigo});
    }
    Roda();
    for (const auto& c : casos) {
        const auto linhas = Portal(std::string("SELECT DESCRI FROM ") + c.tabela +
                                   " WHERE CODIGO='" + c.codigo + "'");
        EXPECT_EQ(linhas, Esperado{c.portal}) << c.identi << " " << c.descri;
    }
}

TEST_F(Grupo0Test, AnotherSubgroupEndsTheGroup) {
    Parametro("TABSEX", "M", "MASCULINO");
    Parametro("TABSEX", "F", "FEMININO");
    Fila("PAR", {"TABSEX", "M"});
    Fila("ZZZ", {"TABSEX", "F"});  // after the "PAR" rows: they are handled, it stays
    Roda();
    EXPECT_EQ(Lista("KVXSEX"), Esperado{"M|MASCULINO"});
    EXPECT_EQ(FilaRestante(), (Esperado{"PAR|TABSEX|M", "ZZZ|TABSEX|F"}));

    Fila("ABC", {"TABSEX", "F"});  // before them: nothing of the group is handled any more
    Fila("PAR", {"TABSEX", "F"});
    Roda();
    EXPECT_EQ(agente->Contexto.QtdeIncluidos, 0);
    EXPECT_EQ(Lista("KVXSEX"), Esperado{"M|MASCULINO"});
    EXPECT_EQ(FilaRestante().size(), 4u);
    // The code the queue never got through.
    Diferenca("KVXSEX incluir CODIGO='F'");
}

}  // namespace
}  // namespace kv

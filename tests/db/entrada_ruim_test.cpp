// Bad input of every kind the agent reads: queue codes and payroll values with quotes and SQL
// fragments, values too long for the portal, broken connection settings, odd configuration
// files. Each must end in a clear message or a byte-exact copy, and nothing may be lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/programa_teste.h"
#include "support/texto.h"

namespace kv {
namespace {

using teste::BancoTeste;
using teste::EscreveArquivo;
using teste::InsertFila;
using teste::LeArquivo;
using teste::Linhas;
using teste::Literal;
using teste::ProgramaTeste;
using teste::Retrato;
using Esperado = std::vector<std::string>;

// Queue rows of every group at once: the check at the end covers them all.
class EntradaRuimTest : public teste::GrupoTeste {
  protected:
    EntradaRuimTest()
        : GrupoTeste("", "CODGRU, SUBGRU, CODIG1, CODIG2, CODIG3, CODIG4, CODIG5, CODIG6") {
        // The client's row of constants: no test here queues it.
        Diferenca("KVTESC incluir ");
    }

    void SetUp() override {
        GrupoTeste::SetUp();
        // The first run brings the portal to the agent's version: the snapshots below then
        // see only what the export writes.
        Roda();
    }
    // The payroll apart from its queue: the agent never writes it.
    Esperado FolhaSemFila() {
        Esperado r = Retrato(programa.Dados);
        std::erase_if(r, [](const std::string& l) { return l.starts_with("KVWNET|"); });
        return r;
    }
};

// ---- queue codes ----

// Codes no record carries, or carries only once their quotes are gone.
const std::vector<std::string> CodigosRuins = {
    "ABCDEFGHIJ",  // the whole width of a code
    "",           " ",          "'",          "\"",         "''",
    ";",          "--",         "/*",         "%",          "_",
    "x'OR'1'='1", "1;DELETE--", "';DROP T--", "\"KVCCAD\"", "\xC1\xE7\xE3o",
    "0'01",   // bank 001 without its quote
    "1'23",   // registration 123 without its quote
    "1'0",    // job 10 without its quote
    "00'01",  // company 0001 without its quote
};

// Queue rows of every group; "#" stands for the bad code.
struct Modelo {
    const char* grupo;
    const char* subgrupo;
    std::vector<std::string> codigos;
};
const Modelo Modelos[] = {
    {"0", "PAR", {"#", "#"}},
    {"1", "BCO", {"#"}},
    {"1", "AGE", {"001", "#"}},
    {"1", "FER", {"0001", "#"}},
    {"1", "CRG", {"0001", "#"}},
    {"1", "VER", {"0000", "#"}},
    {"2", "EMP", {"#"}},
    {"2", "DEP", {"0001", "#"}},
    {"5", "FUN", {"#", "123", "3010"}},
    {"5", "FUN", {"0001", "#", "3010"}},
    {"5", "FUN", {"0001", "123", "#"}},
    {"5", "FUN", {"0001", "123", "3060", "#"}},
    {"5", "FUN", {"0001", "123", "3100", "#", "01"}},
    {"7", "MVE", {"#", "2024-03"}},
    {"7", "MVE", {"0001", "#", "#", "#"}},
    // every code at once
    {"0", "PAR", {"#", "#", "#", "#", "#", "#"}},
    {"1", "BCO", {"#", "#", "#", "#", "#", "#"}},
    {"2", "DEP", {"#", "#", "#", "#", "#", "#"}},
    {"5", "FUN", {"#", "#", "#", "#", "#", "#"}},
    {"7", "MVE", {"#", "#", "#", "#", "#", "#"}},
};

TEST_F(EntradaRuimTest, QueueCodesWithQuotesAndSqlTouchNoOtherRecord) {
    const std::vector<std::string> iguais = {
        "INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'UM')",
        "INSERT INTO KVTCRG (TABCRG, CODCRG, DESCRI, ABREVI, NUMCBO) VALUES ('0001', '10', "
        "'ANALISTA', 'AN', '1234')",
        "INSERT INTO KVTDEP (CODTAB, CODNIV, NOMINT) VALUES ('0001', '01', 'VENDAS')",
    };
    programa.Dados.Executa(iguais);
    programa.Dados.Executa(
        {"INSERT INTO KVTEMP (CODEMP, NOMINT, EXPWEB) VALUES ('0001', 'ACME', 'S')",
         "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '123', 'ATUAL')"});
    programa.Portal.Executa(
        {"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'UM')",
         "INSERT INTO KVTCRG (TABCRG, CODCRG, DESCRI, ABREVI, NUMCBO) VALUES ('0001', '10', "
         "'ANALISTA', 'AN', '1234')",
         "INSERT INTO KVTDEP (TABORG, CODDEP, NOMINT) VALUES ('0001', '01', 'VENDAS')",
         "INSERT INTO KVCCAD (CODEMP, CODCAD, NOMFUN) VALUES ('0001', '123', 'ATUAL')",
         "INSERT INTO KVCDEP (CODEMP, CODCAD, SEQUEN, NOMDEP) VALUES ('0001', '123', '01', "
         "'FILHO')"});
    // Rows of groups no routine selects: no delete may reach them.
    const std::vector<std::string> alheias = {InsertFila("9", "BCO", {"001"}),
                                              InsertFila("3", "FUN", {"0001", "123"})};
    programa.Dados.Executa(alheias);

    std::vector<std::string> fila;
    for (const auto& codigo : CodigosRuins)
        for (const auto& m : Modelos) {
            std::vector<std::string> c = m.codigos;
            std::replace(c.begin(), c.end(), std::string("#"), codigo);
            fila.push_back(InsertFila(m.grupo, m.subgrupo, c));
        }
    programa.Dados.Executa(fila);
    const Esperado portalAntes = Retrato(programa.Portal);
    const Esperado folhaAntes = FolhaSemFila();

    // A holiday "date" the portal cannot take is refused and reported; the run goes on.
    Roda(ResultadoAtualizacao::Recusas);
    EXPECT_EQ(Retrato(programa.Portal), portalAntes);
    EXPECT_EQ(FolhaSemFila(), folhaAntes);
    EXPECT_EQ(agente->Contexto.QtdeLidos, static_cast<int>(fila.size()));
    Esperado recusadas, restantes = {"3|FUN|0001|123||||", "9|BCO|001|||||"};
    for (const auto& f : agente->Export.Falhas) {
        EXPECT_EQ(f.Tabela, "KVTFER");
        recusadas.push_back(f.Condicao);
    }
    // Every other row named no record it could write and left the queue; nothing else did.
    // Holiday codes are read as dates; "00'01" without its quote is one the portal takes, so
    // that holiday is missing on both sides and its row leaves too.
    for (const auto& codigo : CodigosRuins)
        if (!codigo.empty() && codigo != "00'01")
            restantes.push_back("1|FER|0001|" + codigo + "||||");
    Esperado ficaram = FilaRestante();
    std::sort(ficaram.begin(), ficaram.end());
    std::sort(restantes.begin(), restantes.end());
    EXPECT_EQ(ficaram, restantes);
    EXPECT_EQ(recusadas.size() + 2, restantes.size()) << ::testing::PrintToString(recusadas);
    // The records planted in step stay so; the rest of the company and employee, and the
    // dependant the portal alone holds, were never queued rightly.
    Diferenca("KVCCAD2 incluir CODEMP='0001' AND CODCAD='123' AND ANOMES='2024-03'");
    Diferenca("KVCCNJ incluir CODEMP='0001' AND CODCAD='123'");
    Diferenca("KVCDEP excluir CODEMP='0001' AND CODCAD='123' AND SEQUEN='01'");
    Diferenca("KVTEMP incluir CODEMP='0001'");
}

// ---- payroll values ----

struct ValorRuim {
    std::string origem;
    std::string portal;  // what arrives: the same bytes, but for apostrophes and double quotes
};
const ValorRuim ValoresRuins[] = {
    {"D'AVILA & FILHOS", "DAVILA & FILHOS"},
    {"\"ASPAS\" DUPLAS", "ASPAS DUPLAS"},
    {"x' OR '1'='1", "x OR 1=1"},
    {"'); DROP TABLE KVTBCO; --", "); DROP TABLE KVTBCO; --"},
    {"1; DELETE FROM KVCCAD", "1; DELETE FROM KVCCAD"},
    {"-- comentario", "-- comentario"},
    {"/* nada */ ;", "/* nada */ ;"},
    {"\\' barra", "\\ barra"},
    {"\xC1\xC7\xC3\xD5 \xBA\xAA \xA7 \x80", "\xC1\xC7\xC3\xD5 \xBA\xAA \xA7 \x80"},
    {"  brancos nas pontas  ", "  brancos nas pontas  "},
    {"linha\r\noutra\tcom tab", "linha\r\noutra\tcom tab"},
    {"%_*?|", "%_*?|"},
    {std::string(40, 'W'), std::string(40, 'W')},  // the whole width of the column
};

// Banks (copied column by column) and jobs (copied as text) with those values: inserted, then
// changed, arrive as they are, and a run after each finds the portal in step.
TEST_F(EntradaRuimTest, PayrollValuesArriveByteForByteButForTheirQuotes) {
    const std::size_t n = std::size(ValoresRuins);
    const auto codigo = [](std::size_t i) { return std::to_string(100 + i); };
    std::vector<std::string> dados, fila;
    for (std::size_t i = 0; i < n; ++i) {
        dados.push_back("INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('" + codigo(i) + "', " +
                        Literal(ValoresRuins[i].origem) + ")");
        dados.push_back("INSERT INTO KVTCRG (TABCRG, CODCRG, DESCRI, ABREVI) VALUES ('0001', '" +
                        codigo(i) + "', " + Literal(ValoresRuins[i].origem) + ", 'A')");
        fila.push_back(InsertFila("1", "BCO", {codigo(i)}));
        fila.push_back(InsertFila("1", "CRG", {"0001", codigo(i)}));
    }
    programa.Dados.Executa(dados);
    const auto esperado = [&](std::size_t deslocamento) {
        Esperado r;
        for (std::size_t i = 0; i < n; ++i)
            r.push_back(codigo(i) + "|" + ValoresRuins[(i + deslocamento) % n].portal);
        return r;
    };
    const auto portal = [&](const char* tabela, const char* chave) {
        return Linhas(programa.Portal, std::string("SELECT ") + chave + ", DESCRI FROM " + tabela +
                                           " ORDER BY " + chave);
    };

    for (std::size_t deslocamento : {0u, 1u}) {
        SCOPED_TRACE(deslocamento ? "changed" : "inserted");
        if (deslocamento) {
            // Every record takes the value of the next one.
            std::vector<std::string> muda;
            for (std::size_t i = 0; i < n; ++i)
                for (const char* t : {"KVTBCO SET DESCRI = ", "KVTCRG SET DESCRI = "})
                    muda.push_back(std::string("UPDATE ") + t +
                                   Literal(ValoresRuins[(i + 1) % n].origem) +
                                   (t[3] == 'B' ? " WHERE CODBAN = '" : " WHERE CODCRG = '") +
                                   codigo(i) + "'");
            programa.Dados.Executa(muda);
        }
        programa.Dados.Executa(fila);
        Roda();
        EXPECT_EQ(portal("KVTBCO", "CODBAN"), esperado(deslocamento));
        EXPECT_EQ(portal("KVTCRG", "CODCRG"), esperado(deslocamento));
        // In step now: the queue empties and nothing more is written.
        Roda();
        EXPECT_EQ(agente->Contexto.QtdeAlterados + agente->Contexto.QtdeIncluidos, 0);
        EXPECT_TRUE(FilaRestante().empty()) << ::testing::PrintToString(FilaRestante());
    }
}

// A unit name longer than its portal column: that record is refused and reported, its row stays
// queued for a later run, the rows after it go on.
TEST_F(EntradaRuimTest, ChartUnitTooLongForThePortalIsRefusedAndKept) {
    programa.Portal.Executa(
        {"DROP TABLE KVTDEP",
         "CREATE TABLE KVTDEP (TABORG VARCHAR(4) NOT NULL, CODDEP VARCHAR(4) NOT NULL, "
         "NOMINT VARCHAR(5), RAZSOC VARCHAR(100), ENDERE VARCHAR(80), COMPLE VARCHAR(40), "
         "BAIRRO VARCHAR(40), CIDEST VARCHAR(50), NUMCEP VARCHAR(12), TELEFO VARCHAR(25), "
         "TIPINS VARCHAR(2), NUMINS VARCHAR(20), NUMCEI VARCHAR(20), INSEST VARCHAR(20), "
         "OUTINS VARCHAR(20), MATRIZ VARCHAR(20), PRIMARY KEY (TABORG, CODDEP))"});
    programa.Dados.Executa(
        {"INSERT INTO KVTDEP (CODTAB, CODNIV, NOMINT) VALUES ('0001', '01', 'VENDAS')",
         "INSERT INTO KVTDEP (CODTAB, CODNIV, NOMINT) VALUES ('0001', '02', 'RH')",
         InsertFila("2", "DEP", {"0001", "01"}), InsertFila("2", "DEP", {"0001", "02"})});
    for (int rodada = 1; rodada <= 2; ++rodada) {
        SCOPED_TRACE(rodada);
        programa.Roteiro.Exibidas.clear();
        Roda(ResultadoAtualizacao::Recusas);
        EXPECT_EQ(agente->Janela.LbStatus.Caption(), cp1252("Falha na última Atualização"));
        ASSERT_EQ(agente->Export.Falhas.size(), 1u);
        EXPECT_EQ(agente->Export.Falhas[0].Tabela, "KVTDEP");
        EXPECT_EQ(agente->Export.Falhas[0].Condicao, "TABORG='0001' AND CODDEP='01'");
        ASSERT_EQ(programa.Roteiro.Exibidas.size(), 1u);
        EXPECT_NE(programa.Roteiro.Exibidas[0].Texto.find("CODDEP='01'"), std::string::npos)
            << utf8(programa.Roteiro.Exibidas[0].Texto);
        EXPECT_EQ(Linhas(programa.Portal, "SELECT CODDEP, NOMINT FROM KVTDEP"), Esperado{"02|RH"});
    }
    // The unit that went in left the queue at the second run; the refused one waits.
    EXPECT_EQ(FilaRestante(), Esperado{"2|DEP|0001|01||||"});
    Diferenca("KVTDEP recusada TABORG='0001' AND CODDEP='01'");
}

// ---- connection settings ----

// Replaces the first `de` of a file of the program folder by `para`.
void Estraga(ProgramaTeste& p, const std::string& arquivo, const std::string& de,
             const std::string& para) {
    std::string texto = LeArquivo(p.Pasta() / arquivo);
    const auto pos = texto.find(de);
    ASSERT_NE(pos, std::string::npos) << arquivo << ": " << de;
    texto.replace(pos, de.size(), para);
    EscreveArquivo(p.Pasta() / arquivo, texto);
}

TEST(EntradaRuimConexaoTest, BrokenSettingsFailTheRunCleanlyAndTouchNothing) {
    struct Caso {
        const char* nome;
        const char* arquivo;  // spoilt: `de` replaced by `para`
        std::string de, para;
        int codigo;                        // of kvnetw8 --run
        std::vector<std::string> citados;  // in stderr
    };
    const std::string falta = "/nao/existe/";
    const Caso casos[] = {
        {"group file names a missing payroll database",
         "grupo.txt",
         "ARQDAD=",
         "ARQDAD=" + falta,
         3,
         {falta}},
        {"group file names a missing parameter database",
         "grupo.txt",
         "ARQPAR=",
         "ARQPAR=" + falta,
         1,
         {"VardelP", falta}},
        {"group file without its keys", "grupo.txt", "ARQ", "XARQ", 3, {"Database"}},
        {"unknown parameter names",
         "VardelD.INI",
         "BlobSize=",
         "Bogus=1\r\nSem igual\r\nPassword2=x\r\nBlobSize=",
         0,
         {}},
        {"SQL dialect out of range",
         "VardelP.INI",
         "SQLDialect=3",
         "SQLDialect=7",
         1,
         {"VardelP", "SQLDialect", "7"}},
        {"SQL dialect not a number",
         "VardelN.INI",
         "SQLDialect=3",
         "SQLDialect=tres",
         1,
         {"VardelN", "SQLDialect", "tres"}},
        {"unknown character set",
         "VardelN.INI",
         "ServerCharSet=WIN1252",
         "ServerCharSet=KLINGON",
         1,
         {"VardelN", "KLINGON"}},
        {"client library that does not exist",
         "KvNETw8.ini",
         "ARQDLL=",
         "ARQDLL=libnaoexiste.so.9",
         3,
         {"libnaoexiste.so.9"}},
    };
    ProgramaTeste programa;
    programa.Dados.Executa({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'UM')"});
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        programa.Dados.Executa({"DELETE FROM KVWNET", InsertFila("1", "BCO", {"001"})});
        programa.Portal.Executa({"DELETE FROM KVTBCO"});
        const std::string original = LeArquivo(programa.Pasta() / c.arquivo);
        Estraga(programa, c.arquivo, c.de, c.para);
        struct Devolve {
            std::filesystem::path arquivo;
            std::string texto;
            ~Devolve() { EscreveArquivo(arquivo, texto); }
        } devolve{programa.Pasta() / c.arquivo, original};
        const auto portalAntes = Retrato(programa.Portal);
        const auto dadosAntes = Retrato(programa.Dados);

        const auto r = teste::RodaPrograma(programa, "--run /W");
        EXPECT_EQ(r.codigo, c.codigo) << r.erros;
        for (const auto& citado : c.citados)
            EXPECT_NE(r.erros.find(citado), std::string::npos) << citado << " in:\n" << r.erros;
        EXPECT_EQ((r.erros + r.ultimaLinha).find(BancoTeste::kSenha), std::string::npos);
        if (c.codigo == 0) {
            EXPECT_EQ(r.ultimaLinha, "Atualização OK - 1 Registros processados, 1 Inc, 0 Alt");
            continue;
        }
        if (c.codigo == 1) {
            EXPECT_EQ(r.ultimaLinha.rfind("Falha na última Atualização - 0 Registros", 0), 0u)
                << r.ultimaLinha;
        }
        EXPECT_EQ(Retrato(programa.Portal), portalAntes);
        EXPECT_EQ(Retrato(programa.Dados), dadosAntes);
    }
}

// ---- KvNETw8.ini ----

TEST(EntradaRuimIniTest, OddLinesAndTimesStillRunAndUnknownLinesSurviveTheSave) {
    struct Caso {
        const char* nome;
        std::string linhas;    // added to a sound file
        std::string mensagem;  // expected in the one message shown; empty: none
    };
    const Caso casos[] = {
        {"garbage, no '=', unknown keys, a section, LF among CRLF",
         "\x01\x02lixo\r\nsem igual\n===\r\n[Secao]\r\nCHAVE_NOVA=a=b\r\n; nota\r\n", ""},
        {"empty day lines", "SEG=\r\nSEX=\r\n", ""},
        {"from-time 7:5 today", "SEX=SIM das 7:5 as 18:00 a cada 01:00 hrs\r\n",
         cp1252("Hora inválida na programação de Sexta-feira")},
        {"interval 25:00 today", "SEX=SIM das 08:00 as 18:00 a cada 25:00 hrs\r\n",
         cp1252("Hora inválida na programação de Sexta-feira (a cada 25:00)")},
        {"MIN=abc", "MIN=abc\r\n", ""},
    };
    ProgramaTeste programa;
    programa.Dados.Executa({"INSERT INTO KVTBCO (CODBAN, DESCRI) VALUES ('001', 'UM')"});
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        programa.Roteiro.Exibidas.clear();
        programa.Dados.Executa({InsertFila("1", "BCO", {"001"})});
        const auto ini = programa.Pasta() / "KvNETw8.ini";
        EscreveArquivo(ini, programa.ArquivoIni() + c.linhas);
        auto agente = programa.NovoAgente();
        if (c.mensagem.empty()) {
            EXPECT_TRUE(programa.Roteiro.Exibidas.empty())
                << utf8(programa.Roteiro.Exibidas.front().Texto);
        } else {
            ASSERT_EQ(programa.Roteiro.Exibidas.size(), 1u);
            EXPECT_NE(programa.Roteiro.Exibidas[0].Texto.find(c.mensagem), std::string::npos)
                << utf8(programa.Roteiro.Exibidas[0].Texto);
        }
        agente->Atualizacao.Atualiza_NET();
        EXPECT_EQ(agente->Atualizacao.Resultado(), ResultadoAtualizacao::OK)
            << utf8(agente->Atualizacao.Erro());
        EXPECT_EQ(Linhas(programa.Portal, "SELECT CODBAN, DESCRI FROM KVTBCO"), Esperado{"001|UM"});
        // The run saved the file with its stamp; lines the agent does not know are still there.
        const std::string salvo = LeArquivo(ini);
        EXPECT_NE(salvo.find("ULT=15/03/2024 10:00"), std::string::npos) << salvo;
        for (const char* desconhecida : {"\x01\x02lixo", "sem igual", "[Secao]", "CHAVE_NOVA=a=b"})
            if (c.linhas.find(desconhecida) != std::string::npos) {
                EXPECT_NE(salvo.find(desconhecida), std::string::npos) << desconhecida;
            }
    }
}

}  // namespace
}  // namespace kv

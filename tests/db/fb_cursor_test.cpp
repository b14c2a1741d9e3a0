/*
 * Drives the cursor that Conexao::Selecionar returns against databases that BancoTeste builds for
 * each test, from rendered text to deletion. A test creates its tables through BancoTeste,
 * connects, opens a cursor and compares its text, row number and BOF/EOF flags with fixed
 * expectations. The movement, rendering and nearest-key tests walk tables of cases, so a new case
 * is usually one more row. The deletion tests read the table back through a second connection,
 * because the cursor's own rows can't prove what the database holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fb/conexao.h"
#include "support/banco_teste.h"

namespace kv {
namespace {

using teste::BancoTeste;

// ---------------------------------------------------------------- rendering of every column type

struct Renderizacao {
    // Serves as the column name in CREATE TABLE and as the argument of Campo, so it must be unique
    // within the table of cases.
    const char* coluna;
    const char* tipo3;  // type in dialect 3
    // A null pointer means the dialect-3 spelling serves both. The timestamp cases say DATE here
    // because a dialect-1 DATE holds a time as well.
    const char* tipo1;  // type in dialect 1 (where it differs)
    // Pasted into the INSERT as it stands, so texts and dates bring their own single quotes while
    // numbers and NULL go bare.
    const char* valor;  // SQL literal
    // Decimal comma, day before month. A NUMERIC keeps its declared decimals (1234.5 in
    // NUMERIC(15,2) gives "1234,50"), a DOUBLE drops needless ones (3 gives "3"), and a midnight
    // timestamp shows the date alone.
    const char* texto;  // expected text
};

// One table of cases, read on a dialect-1 and a dialect-3 database: the texts must be equal.
constexpr Renderizacao kRenderizacoes[] = {
    {"C_CHAR", "CHAR(6)", nullptr, "'ab'", "ab"},
    {"C_CHAR_ACENTO", "CHAR(6)", nullptr, "'A\xE7\xE3o'", "A\xE7\xE3o"},
    {"C_VARCHAR", "VARCHAR(10)", nullptr, "' ab '", " ab "},
    {"C_NULO", "VARCHAR(10)", nullptr, "NULL", ""},
    {"C_SMALLINT", "SMALLINT", nullptr, "-7", "-7"},
    {"C_INTEGER", "INTEGER", nullptr, "2147483647", "2147483647"},
    {"C_NUM152", "NUMERIC(15,2)", nullptr, "1234.5", "1234,50"},
    {"C_NUM152_NEG", "NUMERIC(15,2)", nullptr, "-0.05", "-0,05"},
    {"C_NUM152_ZERO", "NUMERIC(15,2)", nullptr, "0", "0,00"},
    {"C_NUM93", "NUMERIC(9,3)", nullptr, "12.345", "12,345"},
    {"C_DEC42", "DECIMAL(4,2)", nullptr, "-12.3", "-12,30"},
    {"C_DOUBLE", "DOUBLE PRECISION", nullptr, "2.5", "2,5"},
    {"C_DOUBLE_INT", "DOUBLE PRECISION", nullptr, "3", "3"},
    {"C_FLOAT", "FLOAT", nullptr, "0.1", "0,1"},
    {"C_DATA", "DATE", nullptr, "'2024-03-05'", "05/03/2024"},
    {"C_STAMP_ZERO", "TIMESTAMP", "DATE", "'2024-03-05 00:00:00'", "05/03/2024"},
    {"C_STAMP", "TIMESTAMP", "DATE", "'2024-03-05 14:15:16'", "05/03/2024 14:15:16"},
    {"C_BLOB", "BLOB SUB_TYPE TEXT", "BLOB SUB_TYPE 1", "'texto longo'", "texto longo"},
};

// The parameter is the SQL dialect of the database, 1 or 3.
class RenderizacaoPorDialeto : public ::testing::TestWithParam<int> {};

// Builds one wide table with a column per case and a single row, then reads every case back from
// that row by column name.
TEST_P(RenderizacaoPorDialeto, TodoTipoViraOMesmoTexto) {
    const int dialeto = GetParam();
    BancoTeste banco(dialeto);
    std::string criar = "CREATE TABLE R (ID INTEGER";
    std::string inserir = "INSERT INTO R VALUES (1";
    // Both statements grow in the same loop because the INSERT names no columns: the n-th value
    // must meet the n-th column. ID comes first and takes the 1.
    for (const auto& r : kRenderizacoes) {
        // C_STAMP becomes "C_STAMP DATE" in dialect 1 and "C_STAMP TIMESTAMP" in dialect 3; C_CHAR
        // has no second type and is CHAR(6) in both.
        criar += std::string(", ") + r.coluna + " " + (dialeto == 1 && r.tipo1 ? r.tipo1 : r.tipo3);
        inserir += std::string(", ") + r.valor;
    }
    banco.Executa({criar + ")", inserir + ")"});
    Conexao c = banco.Conecta();
    auto cur = c.Selecionar("SELECT * FROM R");
    // Stops here if the row is missing, since Campo on an empty cursor returns empty text and each
    // later mismatch would hide the real cause.
    ASSERT_EQ(cur.RecordCount(), 1u);
    for (const auto& r : kRenderizacoes) {
        EXPECT_EQ(cur.Campo(r.coluna), r.texto) << r.coluna << " no dialeto " << dialeto;
    }
    // Campo gives "" for NULL, so Nulo is what tells a null from an empty text.
    EXPECT_TRUE(cur.Nulo("C_NULO"));
    EXPECT_FALSE(cur.Nulo("C_VARCHAR"));
}

// The dialect test in the body knows 1 as the special case; the other value takes the tipo3
// column.
INSTANTIATE_TEST_SUITE_P(Dialetos, RenderizacaoPorDialeto, ::testing::Values(1, 3));

TEST(Cursor, TiposSoDoDialeto3) {
    BancoTeste banco(3);
    // The BIGINT is the smallest 64-bit value, whose magnitude has no positive counterpart: a
    // rendering that negates first and prints the digits afterwards would overflow.
    banco.Executa({"CREATE TABLE R (B BIGINT, N184 NUMERIC(18,4), H TIME, L BOOLEAN)",
                   "INSERT INTO R VALUES (-9223372036854775808, -1.2345, '14:15:16', TRUE)"});
    Conexao c = banco.Conecta();
    auto cur = c.Selecionar("SELECT * FROM R");
    EXPECT_EQ(cur.Campo("B"), "-9223372036854775808");
    EXPECT_EQ(cur.Campo("N184"), "-1,2345");
    EXPECT_EQ(cur.Campo("H"), "14:15:16");
    // A boolean renders as a capitalised English word, unlike the numbers and dates, which follow
    // the local format.
    EXPECT_EQ(cur.Campo("L"), "True");
}

TEST(Cursor, ColunasComNomeTipoETamanhoDeclarado) {
    BancoTeste banco(3);
    banco.Executa(
        {"CREATE TABLE R (CODGRU CHAR(2), INFORM1 VARCHAR(1000), "
         "U VARCHAR(10) CHARACTER SET UTF8, V NUMERIC(15,2), D DATE, I INTEGER)"});
    Conexao c = banco.Conecta();
    // The table has no rows, so everything checked below comes from the description of the
    // statement and not from data.
    auto cur = c.Selecionar("SELECT * FROM R WHERE CODGRU = '}'");
    // Guards the indexing below, which would run past the end if a column were missing.
    ASSERT_EQ(cur.Colunas().size(), 6u);
    const auto& col = cur.Colunas();
    EXPECT_EQ(col[0].nome, "CODGRU");
    EXPECT_EQ(col[0].tamanho, 2);
    EXPECT_EQ(col[0].tipo, TipoColuna::Texto);
    EXPECT_EQ(col[1].tamanho, 1000);
    EXPECT_EQ(col[2].tamanho, 10);  // characters, not bytes
    EXPECT_EQ(col[3].tipo, TipoColuna::Decimal);
    // The scale is a positive count of decimals: NUMERIC(15,2) gives 2.
    EXPECT_EQ(col[3].escala, 2);
    EXPECT_EQ(col[4].tipo, TipoColuna::Data);
    EXPECT_EQ(col[5].tipo, TipoColuna::Inteiro);
    // Aliases are the display names.
    auto a = c.Selecionar("SELECT CODGRU AS GRUPO, I + 1 AS PROXIMO FROM R");
    EXPECT_EQ(a.Colunas()[0].nome, "GRUPO");
    EXPECT_EQ(a.Colunas()[1].nome, "PROXIMO");
}

TEST(Cursor, CampoSemDistinguirCaixaEErroParaCampoAusente) {
    BancoTeste banco;
    banco.Executa({"CREATE TABLE R (CODGRU CHAR(2))", "INSERT INTO R VALUES ('5')"});
    Conexao c = banco.Conecta();
    auto cur = c.Selecionar("SELECT * FROM R");
    // A CHAR(2) holding '5' is padded with a blank by the database; the text comes back without
    // it.
    EXPECT_EQ(cur.Campo("codgru"), "5");
    // Column indexes count from zero, whereas RecNo counts rows from one.
    EXPECT_EQ(cur.IndiceCampo("CodGru"), 0);
    EXPECT_THROW(cur.Campo("SUBGRU"), ErroCursor);
    auto vazio = c.Selecionar("SELECT * FROM R WHERE CODGRU = 'x'");
    EXPECT_EQ(vazio.Campo("CODGRU"), "");  // no row: empty text
    // The name is checked even when there is no row, so a misspelt column can't pass for an empty
    // value.
    EXPECT_THROW(vazio.Campo("SUBGRU"), ErroCursor);
}

TEST(Cursor, LeTudoAoAbrirENaoVeLinhasNovas) {
    BancoTeste banco;
    banco.Executa(
        {"CREATE TABLE R (A INTEGER)", "INSERT INTO R VALUES (1)", "INSERT INTO R VALUES (2)"});
    Conexao c = banco.Conecta();
    auto cur = c.Selecionar("SELECT * FROM R ORDER BY A");
    // Committed on the same connection after the cursor opened, so a cursor that fetched lazily or
    // counted again would report 3.
    c.Executar("INSERT INTO R VALUES (3)");
    EXPECT_EQ(cur.RecordCount(), 2u);
    // and keeps its rows after the connection closed
    c.Fechar();
    // Last has to land on row 2 from memory: the connection is closed and the third row was never
    // read.
    cur.Last();
    EXPECT_EQ(cur.Campo("A"), "2");
}

// A default-constructed cursor has no result set. It is a different state from an open cursor
// without rows, on which First and Next are allowed and just leave both flags set.
TEST(Cursor, FechadoRecusaMovimentos) {
    Cursor cur;
    EXPECT_FALSE(cur.Aberto());
    EXPECT_THROW(cur.First(), ErroCursor);
    EXPECT_THROW(cur.Next(), ErroCursor);
    EXPECT_THROW(cur.Delete(), ErroCursor);
}

// ---------------------------------------------------------------- movement rules

struct Passo {
    char mov;           // 'A' opened, 'F' first, 'L' last, 'N' next, 'P' prior
    std::size_t linha;  // expected current row (RecNo), 0 = none
    // The flags record that a movement hit an end, not where the row lies: in the first case 'P'
    // from row 2 reaches row 1 with BOF false, and one more 'P' sets it.
    bool bof;
    bool eof;
};

// One cursor and the movements made on it in order. Each step starts from the state the step
// before left, so inserting or removing a step changes what the later ones must expect.
struct CasoMovimento {
    const char* nome;
    // Rows the cursor must hold, 0 to 3; the test table has no more than three.
    int linhas;
    std::vector<Passo> passos;
};

// First sets BOF and Last sets EOF while standing on a real row. With one row, 'N' can't move, yet
// it clears the BOF left by opening and sets EOF. Without rows both flags stay set whatever the
// movement.
const std::vector<CasoMovimento> kMovimentos = {
    {"tres linhas, ida e volta",
     3,
     {{'A', 1, true, false},
      {'N', 2, false, false},
      {'N', 3, false, false},
      {'N', 3, false, true},  // no row after: EOF, the row stays
      {'N', 3, false, true},
      {'P', 2, false, false},  // a step clears EOF first
      {'P', 1, false, false},
      {'P', 1, true, false},  // no row before: BOF, the row stays
      {'P', 1, true, false},
      {'N', 2, false, false}}},
    {"first e last",
     3,
     {{'L', 3, false, true},
      {'F', 1, true, false},
      {'L', 3, false, true},
      {'P', 2, false, false},
      {'F', 1, true, false},
      {'N', 2, false, false}}},
    {"uma linha",
     1,
     {{'A', 1, true, false},
      {'N', 1, false, true},
      {'P', 1, true, false},
      {'L', 1, false, true},
      {'F', 1, true, false},
      {'P', 1, true, false}}},
    {"vazio",
     0,
     {{'A', 0, true, true},
      {'F', 0, true, true},
      {'L', 0, true, true},
      {'N', 0, true, true},
      {'P', 0, true, true}}},
};

TEST(Cursor, RegrasDeMovimento) {
    BancoTeste banco;
    banco.Executa({"CREATE TABLE R (ID INTEGER)", "INSERT INTO R VALUES (1)",
                   "INSERT INTO R VALUES (2)", "INSERT INTO R VALUES (3)"});
    Conexao c = banco.Conecta();
    for (const auto& caso : kMovimentos) {
        // IDs run from 1 to 3, so the filter yields exactly caso.linhas rows, and 0 yields the
        // empty cursor.
        auto cur = c.Selecionar("SELECT * FROM R WHERE ID <= " + std::to_string(caso.linhas) +
                                " ORDER BY ID");
        int n = 0;
        for (const auto& p : caso.passos) {
            switch (p.mov) {
                case 'F':
                    cur.First();
                    break;
                case 'L':
                    cur.Last();
                    break;
                case 'N':
                    cur.Next();
                    break;
                case 'P':
                    cur.Prior();
                    break;
                // 'A' makes no movement, so the checks below see the state Selecionar left.
                default:
                    break;
            }
            // Steps are numbered from zero, matching the index in passos.
            const std::string onde = std::string(caso.nome) + ", passo " + std::to_string(n++);
            EXPECT_EQ(cur.RecNo(), p.linha) << onde;
            EXPECT_EQ(cur.Bof(), p.bof) << onde;
            EXPECT_EQ(cur.Eof(), p.eof) << onde;
            // IDs start at 1 and the rows are ordered by ID, so the row number is also the
            // expected text. Row 0 means no current row, which reads as "".
            EXPECT_EQ(cur.Campo("ID"), p.linha ? std::to_string(p.linha) : "") << onde;
        }
    }
}

// ---------------------------------------------------------------- locate and nearest key

class CursorBusca : public ::testing::Test {
  protected:
    // The rows are inserted in the order Abre sorts them, so the row numbers expected in these
    // tests, 1 to 4, can be read straight off the INSERT list.
    void SetUp() override {
        banco_.Executa(
            {"CREATE TABLE F (CODEMP CHAR(4), ANOMES VARCHAR(8), CODFOL CHAR(2), "
             "NOME VARCHAR(20))",
             "INSERT INTO F VALUES ('0001', '2023-01', '01', 'Jo\xE3o')",
             "INSERT INTO F VALUES ('0001', '2023-06', '01', 'MARIA')",
             "INSERT INTO F VALUES ('0001', '2023-06', '34', 'b')",
             "INSERT INTO F VALUES ('0002', '2023-03', '01', 'B')"});
        conexao_ = banco_.Conecta();
    }
    Cursor Abre() {
        // Mixed case, a qualified column and a blank before a comma are deliberate: FindNearest
        // without column names relies on the order columns read from this text.
        return conexao_.Selecionar("Select * from F Order By CODEMP, F.ANOMES , CODFOL");
    }
    // Declared before the connection so that it is destroyed after it.
    BancoTeste banco_;
    Conexao conexao_;
};

TEST_F(CursorBusca, LocateIgnoraCaixaInclusiveAcentos) {
    auto cur = Abre();
    EXPECT_TRUE(cur.Locate("NOME", {"JO\xC3O"}));  // JOÃO finds João
    EXPECT_EQ(cur.RecNo(), 1u);
    EXPECT_TRUE(cur.Locate("nome", {"maria"}));
    EXPECT_EQ(cur.RecNo(), 2u);
    // Column names are separated by semicolons and pair with the values by position; all must
    // match. Row 2 agrees on the first two columns but has '01' in the third, so row 3 is the
    // match.
    EXPECT_TRUE(cur.Locate("CODEMP;ANOMES;CODFOL", {"0001", "2023-06", "34"}));
    EXPECT_EQ(cur.RecNo(), 3u);
    // Opening had set BOF; a successful Locate leaves neither flag set.
    EXPECT_FALSE(cur.Bof());
    EXPECT_FALSE(cur.Eof());
    // Not found: nothing moves.
    EXPECT_FALSE(cur.Locate("CODEMP;CODFOL", {"0002", "34"}));
    // Both values exist, '0002' in row 4 and '34' in row 3, but no single row holds the two.
    EXPECT_EQ(cur.RecNo(), 3u);
    // Whole values only.
    EXPECT_FALSE(cur.Locate("NOME", {"MAR"}));
    // An unknown column is an error, not a search that finds nothing.
    EXPECT_THROW(cur.Locate("NADA", {"x"}), ErroCursor);
}

// The search doesn't start from the current row. Three rows match '0001'; from row 4 a forward
// search would find none of them, and a backward one would stop at row 3.
TEST_F(CursorBusca, LocateProcuraDesdeOInicio) {
    auto cur = Abre();
    cur.Last();
    EXPECT_TRUE(cur.Locate("CODEMP", {"0001"}));
    EXPECT_EQ(cur.RecNo(), 1u);
}

TEST_F(CursorBusca, ColunasDaOrdemVemDoOrderBy) {
    auto cur = Abre();
    // The qualifier is dropped, so "F.ANOMES" is reported as ANOMES.
    EXPECT_EQ(cur.ColunasOrdem(), (std::vector<std::string>{"CODEMP", "ANOMES", "CODFOL"}));
    // A number in ORDER BY is a position in the select list: 2 is nome, reported in upper case and
    // without its direction.
    auto pos = conexao_.Selecionar("select codemp, nome from F order by 2 desc, codemp");
    EXPECT_EQ(pos.ColunasOrdem(), (std::vector<std::string>{"NOME", "CODEMP"}));
    // The words stand inside a string literal, so they must not be taken for a clause.
    auto sem = conexao_.Selecionar("select * from F where NOME = 'order by x'");
    EXPECT_TRUE(sem.ColunasOrdem().empty());
}

struct CasoProximo {
    // May hold fewer values than there are order columns; the values given then pair with the
    // leading columns.
    std::vector<std::string> chaves;
    std::size_t linha;
};

// FindNearest goes to the first row whose order columns are not smaller than the keys, compared
// column by column from the left. For 0001, 2023-06, 02 row 2 is smaller because '01' < '02', and
// row 3 with '34' is the answer. In the case 0000, 9999-99 the first column already decides, so
// the large second key has no effect.
TEST_F(CursorBusca, BuscaDaChaveMaisProxima) {
    const CasoProximo casos[] = {
        {{"0001", "2023-03", "01"}, 2},  // first row not smaller
        {{"0001", "2023-06", "01"}, 2},  // equal
        {{"0001", "2023-06", "02"}, 3},
        {{"0001", "2022-12", "01"}, 1},
        {{"0001", "2023-07", "01"}, 4},  // goes on to the next company
        {{"0001"}, 1},                   // leading keys only
        {{"0002"}, 4},
        {{"0000", "9999-99"}, 1},
        {{"0003"}, 4},  // every row smaller: the last row
        {{"0002", "2023-04"}, 4},
        {{"000"}, 1},  // a prefix sorts before the longer text
    };
    auto cur = Abre();
    for (const auto& caso : casos) {
        // Each case starts from the last row with EOF set, so a search that does nothing fails
        // wherever row 4 isn't expected, and the flag checks fail in all cases.
        cur.Last();
        cur.FindNearest(caso.chaves);
        EXPECT_EQ(cur.RecNo(), caso.linha) << caso.chaves[0] << " " << caso.chaves.size();
        EXPECT_FALSE(cur.Bof());
        EXPECT_FALSE(cur.Eof());
    }
}

TEST_F(CursorBusca, BuscaMaisProximaComparaBytes) {
    // 'B' (0x42) sorts before 'b' (0x62): byte order, not the case-insensitive one.
    auto cur = conexao_.Selecionar("SELECT * FROM F ORDER BY NOME");
    // This form names the columns to compare instead of taking them from the ORDER BY.
    cur.FindNearest({"NOME"}, {"C"});
    EXPECT_EQ(cur.Campo("NOME"), "Jo\xE3o");
    // By bytes 'a' (0x61) lies above B, J and M, so the search passes three rows and stops at "b".
    // Ignoring case it would have stopped at "B".
    cur.FindNearest({"NOME"}, {"a"});
    EXPECT_EQ(cur.Campo("NOME"), "b");
}

// With no last row to fall back on, the search leaves the cursor at row 0 with both flags set and
// throws nothing.
TEST_F(CursorBusca, BuscaMaisProximaNumCursorVazio) {
    auto cur = conexao_.Selecionar("SELECT * FROM F WHERE CODEMP = '9' ORDER BY CODEMP");
    cur.FindNearest({"0001"});
    EXPECT_TRUE(cur.Bof());
    EXPECT_TRUE(cur.Eof());
    EXPECT_EQ(cur.RecNo(), 0u);
}

// ---------------------------------------------------------------- deleting the current row

class CursorFila : public ::testing::Test {
  protected:
    void SetUp() override {
        // A queue like KVWNET: no key, so identical rows are possible.
        banco_.Executa(
            {"CREATE TABLE KVWNET (CODGRU CHAR(2), SUBGRU CHAR(4), CODIG1 CHAR(10), "
             "CODIG2 CHAR(10), CODIG3 CHAR(10), CODIG4 CHAR(10), CODIG5 CHAR(10), "
             "CODIG6 CHAR(10))"});
        conexao_ = banco_.Conecta();
    }
    // The values are pasted into the SQL, so a caller must double an apostrophe. An empty codig2
    // is stored as NULL, as are the columns not named here.
    void Insere(const std::string& subgru, const std::string& codig1,
                const std::string& codig2 = "") {
        conexao_.Executar("INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1, CODIG2) VALUES ('1', '" +
                          subgru + "', '" + codig1 + "', " +
                          (codig2.empty() ? std::string("NULL") : "'" + codig2 + "'") + ")");
    }
    Cursor Fila() {
        return conexao_.Selecionar(
            "SELECT * FROM KVWNET WHERE CODGRU='1' "
            "ORDER BY CODGRU,SUBGRU,CODIG1,CODIG2,CODIG3,CODIG4,CODIG5");
    }
    // What the database holds, read through another connection.
    std::vector<std::string> NoBanco() {
        Conexao outra = banco_.Conecta();
        auto cur = outra.Selecionar(
            "SELECT TRIM(SUBGRU) || '/' || TRIM(CODIG1) AS L FROM KVWNET ORDER BY SUBGRU, CODIG1");
        std::vector<std::string> r;
        for (cur.First(); !cur.Eof(); cur.Next()) r.push_back(cur.Campo("L"));
        return r;
    }
    BancoTeste banco_;
    Conexao conexao_;
};

TEST_F(CursorFila, ChaveDaLinhaNaoApareceNasColunas) {
    Insere("BCO", "001");
    auto cur = Fila();
    // Checked first, because without a row key to hide, the column list below would prove nothing.
    ASSERT_TRUE(cur.PodeExcluir());
    std::vector<std::string> nomes;
    for (const auto& col : cur.Colunas()) nomes.push_back(col.nome);
    EXPECT_EQ(nomes, (std::vector<std::string>{"CODGRU", "SUBGRU", "CODIG1", "CODIG2", "CODIG3",
                                               "CODIG4", "CODIG5", "CODIG6"}));
    EXPECT_EQ(cur.Campo("SUBGRU"), "BCO");
}

// The twins are equal in every column, so a delete by column values would take both. The cursor
// must identify the stored row itself.
TEST_F(CursorFila, ExcluiSoUmaDeDuasLinhasIdenticas) {
    Insere("BCO", "001");
    Insere("BCO", "001");
    Insere("BCO", "002");
    auto cur = Fila();
    ASSERT_EQ(cur.RecordCount(), 3u);
    // Opening already stands on row 1, so no First is needed before deleting.
    cur.Delete();
    EXPECT_EQ(NoBanco(), (std::vector<std::string>{"BCO/001", "BCO/002"}));
    EXPECT_EQ(cur.RecordCount(), 2u);
    EXPECT_EQ(cur.RecNo(), 1u);  // on the row that followed: the twin
    EXPECT_EQ(cur.Campo("CODIG1"), "001");
    EXPECT_FALSE(cur.Eof());
    cur.Delete();
    EXPECT_EQ(NoBanco(), (std::vector<std::string>{"BCO/002"}));
    EXPECT_EQ(cur.Campo("CODIG1"), "002");
}

TEST_F(CursorFila, LacoDaFilaExcluiOsTratadosEMantemOsOutros) {
    // The queue loop: while not EOF, either delete the row (the cursor moves on) or step.
    for (const char* c : {"001", "002", "003", "004", "005"}) Insere("BCO", c);
    Insere("BCO", "O''B", "x");  // an apostrophe and a non-null CODIG2 in the row's values
    auto cur = Fila();
    std::vector<std::string> vistos;
    // The loop has no step of its own because Delete already brings the following row under the
    // cursor; a Next after it would skip one. Deleting 001 lands on 002, and deleting the final
    // row sets EOF, which ends the loop.
    for (cur.First(); !cur.Eof();) {
        const std::string codig1 = cur.Campo("CODIG1");
        vistos.push_back(codig1);
        if (codig1 == "002" || codig1 == "004") {
            cur.Next();
        } else {
            cur.Delete();
        }
    }
    // Every row is seen once and in order, whether the row before it was deleted or kept.
    EXPECT_EQ(vistos, (std::vector<std::string>{"001", "002", "003", "004", "005", "O'B"}));
    EXPECT_EQ(NoBanco(), (std::vector<std::string>{"BCO/002", "BCO/004"}));
    EXPECT_EQ(cur.RecordCount(), 2u);
}

TEST_F(CursorFila, ExcluirAUltimaLinhaDeixaEof) {
    Insere("BCO", "001");
    Insere("BCO", "002");
    auto cur = Fila();
    cur.Next();
    ASSERT_EQ(cur.RecNo(), 2u);
    ASSERT_FALSE(cur.Eof());
    // No row follows, so the cursor falls back to row 1 and reports EOF. Without that flag a queue
    // loop would handle row 001 a second time.
    cur.Delete();
    EXPECT_TRUE(cur.Eof());
    EXPECT_EQ(cur.RecNo(), 1u);
    EXPECT_EQ(cur.Campo("CODIG1"), "001");
    // EOF alone doesn't forbid a delete while there is a current row; the error at the end comes
    // from having no row at all.
    cur.Delete();
    EXPECT_TRUE(cur.Bof());
    EXPECT_TRUE(cur.Eof());
    EXPECT_EQ(cur.RecordCount(), 0u);
    EXPECT_TRUE(NoBanco().empty());
    EXPECT_THROW(cur.Delete(), ErroCursor);
}

TEST_F(CursorFila, LinhaJaExcluidaPorOutroNaoApagaOutraLinha) {
    Insere("BCO", "001");
    Insere("BCO", "002");
    auto cur = Fila();
    // Goes past the cursor, which still holds row 001 in memory.
    conexao_.Executar("DELETE FROM KVWNET WHERE CODIG1 = '001'");
    // The new row may be given the storage just freed, which makes it the likeliest victim of a
    // delete that goes by position alone.
    conexao_.Executar("INSERT INTO KVWNET (CODGRU, SUBGRU, CODIG1) VALUES ('1', 'BCO', '003')");
    cur.Delete();  // the row 001 is gone: nothing else may go with it
    EXPECT_EQ(NoBanco(), (std::vector<std::string>{"BCO/002", "BCO/003"}));
    // The stale row leaves the cursor although the database had nothing to delete, so a queue loop
    // still moves on.
    EXPECT_EQ(cur.Campo("CODIG1"), "002");
}

// A select with a column list and one with a table alias can both be read but not deleted from.
// PodeExcluir tells this beforehand, and a refused Delete leaves the table as it was.
TEST_F(CursorFila, SelecaoSemChaveNaoExclui) {
    Insere("BCO", "001");
    auto cur = conexao_.Selecionar("SELECT CODGRU, CODIG1 FROM KVWNET");
    EXPECT_FALSE(cur.PodeExcluir());
    EXPECT_THROW(cur.Delete(), ErroCursor);
    auto apelido = conexao_.Selecionar("SELECT * FROM KVWNET Q WHERE Q.CODGRU = '1'");
    EXPECT_EQ(apelido.RecordCount(), 1u);
    EXPECT_FALSE(apelido.PodeExcluir());
    EXPECT_EQ(NoBanco(), (std::vector<std::string>{"BCO/001"}));
}

TEST_F(CursorFila, TabelaDadaPeloChamador) {
    Insere("BCO", "001");
    Insere("BCO", "001");
    OpcoesCursor op;
    // The caller names the table for the deletes; the statement below also spreads over two lines
    // with a CRLF between them.
    op.tabela = "KVWNET";
    auto cur = conexao_.Selecionar("select *\r\nfrom KVWNET", op);
    ASSERT_TRUE(cur.PodeExcluir());
    cur.Delete();
    EXPECT_EQ(NoBanco(), (std::vector<std::string>{"BCO/001"}));
}

TEST_F(CursorFila, ExcluirComConexaoFechadaEhErroEMantemALinha) {
    Insere("BCO", "001");
    auto cur = Fila();
    conexao_.Fechar();
    // ErroBanco, not ErroCursor: the cursor's state allows the delete and it is the database that
    // can't be reached. The row must stay in memory so that the delete can be repeated.
    EXPECT_THROW(cur.Delete(), ErroBanco);
    EXPECT_EQ(cur.RecordCount(), 1u);
    conexao_.Abrir();
    cur.Delete();  // the same cursor works again once its connection reopened
    EXPECT_TRUE(NoBanco().empty());
}

TEST_F(CursorFila, FilaNoDialeto1) {
    BancoTeste d1(1);
    // Dialect 1 accepts double quotes around strings, which dialect 3 would read as identifiers.
    // This database stands apart from the fixture's own.
    d1.Executa({"CREATE TABLE KVWNET (CODGRU CHAR(2), SUBGRU CHAR(4), CODIG1 CHAR(10))",
                "INSERT INTO KVWNET VALUES (\"5\", \"FUN\", \"0001\")",
                "INSERT INTO KVWNET VALUES (\"5\", \"FUN\", \"0001\")"});
    Conexao c = d1.Conecta();
    auto cur = c.Selecionar("Select * From KVWNET Order By  CODGRU,SUBGRU,CODIG1");
    cur.Delete();
    auto resto = c.Selecionar("SELECT COUNT(*) AS N FROM KVWNET");
    // One of the twins is left, so the row key works in dialect 1 too.
    EXPECT_EQ(resto.Campo("N"), "1");
}

}  // namespace
}  // namespace kv

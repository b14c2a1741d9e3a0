// Every column a mapping writes, table by table: each source column gets a value no other
// column has, so a column left out, swapped or read from the wrong field shows in the portal
// row, compared whole after a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/programa_teste.h"

namespace kv {
namespace {

using teste::CasoColunas;

// A source column: its name in the payroll and in the portal, and its kind there: 'T' text of
// `largura` characters, 'N' NUMERIC(15,2), 'D' TIMESTAMP.
struct Coluna {
    // Null in the columns DaFolha builds, which carry just a kind and a width. Caso and Texto need
    // it set, as they read the name as a string.
    const char* nome;
    // Two more kinds occur: 'I' for a whole number, and 0, which DaFolha returns when the payroll
    // table has no such column. Valor takes anything but 'I', 'N' and 'D' as text.
    char tipo;
    // Read for text alone. A width below 2 still gives a value of two letters, so text columns
    // should be at least 2 wide.
    int largura = 0;
    // Null means the same name on both sides. An empty name means the source column is set but
    // adds nothing to the expected row by itself.
    const char* portal = nullptr;  // when the portal names it otherwise
};

// The n-th value of its own for a column: the SQL literal and the text the portal holds.
std::pair<std::string, std::string> Valor(std::size_t n, const Coluna& c) {
    // Counting starts at 1, so no column is given zero.
    if (c.tipo == 'I') return {std::to_string(n + 1), std::to_string(n + 1)};
    if (c.tipo == 'N') {
        // The decimals run from 11 to 99 and never need padding or end in zero: n = 0 gives 1.11,
        // n = 8 gives 9.99 and n = 9 gives 10.11.
        const std::string v = std::to_string(n + 1) + "." + std::to_string(11 * (n % 9 + 1));
        std::string texto = v;
        // The literal keeps its point for SQL, while the expected text has a decimal comma: 7.77
        // is expected as 7,77.
        texto[texto.find('.')] = ',';
        return {v, texto};
    }
    if (c.tipo == 'D') {
        // Days run from 1 to 28, padded to two digits: n = 8 gives 09, n = 9 gives 10. The
        // sequence starts again after 28 positions, so two date columns of one case must not lie
        // 28 positions apart.
        const std::string dia = (n % 28 < 9 ? "0" : "") + std::to_string(n % 28 + 1);
        return {"'2024-11-" + dia + "'", dia + "/11/2024"};
    }
    // The position in two letters, base 26: n = 0 is AA, n = 25 is AZ, n = 27 is BB, with no
    // repeat below 676. The braces make a list of two characters; parentheses would choose the
    // constructor that takes a count and a character.
    std::string v{char('A' + n / 26 % 26), char('A' + n % 26)};
    // Filling the value to its full width lets a shortened copy show as well as a swapped one: n =
    // 27 with width 4 gives BBXX. The max keeps a width under 2 from turning into a huge unsigned
    // count.
    v += std::string(static_cast<std::size_t>(std::max(0, c.largura - 2)), 'X');
    return {"'" + v + "'", v};
}

// Builds cases in two ways: Caso from a column list written by hand, Automatico from the two
// schemas. Both return the portal table, the statements that change the source, the queue row, the
// portal query and the expected row joined by '|'. The expected text is worked out together with
// the SQL that sets the source, so the two cannot drift apart.
class ColunasMapeadasTest : public ::testing::Test {
  protected:
    // The cases change rows with UPDATE, which creates none, so the demo data must be loaded first
    // and must hold a row for the key of each case.
    void SetUp() override { programa.CarregaDemonstracao(); }

    // The key of a case: its column in the source and in the portal, and its value.
    struct Chave {
        // The value is the same on both sides and is placed between quotes as it stands, so it
        // must not contain an apostrophe.
        std::string fonte, portal, valor;
    };

    // The WHERE conditions of the key in the source and in the portal; the portal row is
    // expected to hold the key's values.
    static std::pair<std::string, std::string> Onde(const std::vector<Chave>& chave,
                                                    std::map<std::string, std::string>& esperado) {
        // Both conditions start empty and follow WHERE directly in the statements, so a case needs
        // at least one key column.
        std::string fonte, portal;
        for (const auto& k : chave) {
            // The two sides differ only in the column name. For the DEP level the source gets
            // CODTAB='0001' AND CODNIV='0001', the portal TABORG='0001' AND CODDEP='0001'.
            fonte += (fonte.empty() ? "" : " AND ") + k.fonte + "='" + k.valor + "'";
            portal += (portal.empty() ? "" : " AND ") + k.portal + "='" + k.valor + "'";
            // Overwrites whatever was expected for this portal column, so a key value wins over a
            // derived one.
            esperado[k.portal] = k.valor;
        }
        return {fonte, portal};
    }

    // The case of a table whose every mapped column comes from the source column of the same
    // name (or `portal`; "" for a column only a derived one reads): the source row of key
    // `chave` gets the values, the portal row is compared with every column it has, in its
    // order, `derivadas` giving the derived ones (a column no case names shows as "@NAME").
    CasoColunas Caso(const char* fonte, const char* portal, const std::vector<Chave>& chave,
                     std::vector<std::string> fila, const std::vector<Coluna>& colunas,
                     const std::map<std::string, std::string>& derivadas = {}) {
        // The derived texts go in first, and a listed column that lands on the same portal name
        // would replace them. That is why the source columns behind a derived one carry an empty
        // portal name.
        std::map<std::string, std::string> esperado = derivadas;
        const auto [ondeFonte, ondePortal] = Onde(chave, esperado);
        std::string sets;
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            // The position in the list picks the value. Texto repeats this calculation, so it must
            // be given the same list in the same order.
            const auto [sql, texto] = Valor(i, colunas[i]);
            sets += (i ? ", " : "") + std::string(colunas[i].nome) + "=" + sql;
            const char* nome = colunas[i].portal ? colunas[i].portal : colunas[i].nome;
            if (*nome) esperado[nome] = texto;
        }
        std::string linha;
        bool primeira = true;
        // The portal query is a SELECT *, so the expected values must follow the table's own
        // column order. The names are trimmed because the system table pads them with blanks. The
        // portal's structure must be up to date before this point, or a column added later would
        // be absent from the expected row.
        for (const auto& coluna :
             teste::Linhas(programa.Portal,
                           "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                           "WHERE RDB$RELATION_NAME='" +
                               std::string(portal) + "' ORDER BY RDB$FIELD_POSITION")) {
            linha += (primeira ? "" : "|");
            // A flag and not a test for an empty line: when the first column is expected empty,
            // the second still needs its separator.
            primeira = false;
            const auto it = esperado.find(coluna);
            linha += it != esperado.end() ? it->second : "@" + coluna;
        }
        // The statements are a list of one, so that a test can append rows the run has to look up.
        return {portal,
                {"UPDATE " + std::string(fonte) + " SET " + sets + " WHERE " + ondeFonte},
                std::move(fila),
                "SELECT * FROM " + std::string(portal) + " WHERE " + ondePortal,
                linha};
    }

    // A source column as the payroll declares it.
    Coluna DaFolha(const std::string& tabela, const std::string& nome) {
        // The type, length and scale belong to the domain behind the column, hence the join.
        // COALESCE turns a null into 0, because std::stoi below would throw on an empty text.
        const auto r = teste::Linhas(
            programa.Dados,
            "SELECT f.RDB$FIELD_TYPE, COALESCE(f.RDB$CHARACTER_LENGTH, 0), "
            "COALESCE(f.RDB$FIELD_SCALE, 0) FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON "
            "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE rf.RDB$RELATION_NAME='" +
                tabela + "' AND rf.RDB$FIELD_NAME='" + nome + "'");
        // Kind 0 reports a missing column. Automatico uses it to tell the portal columns that have
        // no source.
        if (r.empty()) return {nullptr, 0};
        const auto partes = Divide(r[0]);
        const int tipo = std::stoi(partes[0]), largura = std::stoi(partes[1]),
                  escala = std::stoi(partes[2]);
        // Long columns are tested with 30 characters: a width of 60 gives a value of 30. Widths
        // given in `larguras` are applied after this limit and replace it.
        if (tipo == 14 || tipo == 37) return {nullptr, 'T', std::min(largura, 30)};
        if (tipo == 12 || tipo == 35) return {nullptr, 'D'};
        // Firebird stores a scale as a negative number, so NUMERIC(15,2) has -2 and becomes 'N',
        // while scale 0 becomes 'I'. Whatever type was not matched above ends here as a number.
        return {nullptr, escala < 0 ? 'N' : 'I'};
    }
    static std::vector<std::string> Divide(const std::string& linha) {
        // Starting with one empty piece keeps empty columns in place: "a||b" gives three pieces
        // with an empty middle one, and an empty line gives one piece. Callers can therefore index
        // by column position.
        std::vector<std::string> r(1);
        for (char c : linha)
            if (c == '|')
                r.emplace_back();
            else
                r.back() += c;
        return r;
    }

    // The case built from the two schemas: every portal column other than the key takes the
    // source column of the same name (or the one `origem` names; "=text": the same name, with
    // that value where the mapping only takes some values), each with a value of its own;
    // `derivadas` gives the expected text of the derived ones from the values the source
    // columns were given (asking for one gives it a value); a portal column with no source is
    // expected empty. `larguras` shortens the values of source columns wider than any real
    // value and than the portal column they end in.
    using Fonte = std::function<std::string(const char*)>;
    // Values are numbered in the order in which source columns are first asked for: those the
    // derived texts need, then the rest by portal position. A change in the portal's column order
    // therefore changes which value a column gets, but not what is checked.
    CasoColunas Automatico(
        const char* fonte, const char* portal, const std::vector<Chave>& chave,
        std::vector<std::string> fila, const std::map<std::string, std::string>& origem = {},
        const std::function<std::map<std::string, std::string>(const Fonte&)>& derivadas = {},
        const std::map<std::string, int>& larguras = {}) {
        // Keeps the order of asking, and its size is the number of the next value. The UPDATE is
        // built from it at the end.
        std::vector<std::pair<std::string, std::string>> valores;  // source column, SQL
        std::map<std::string, std::string> textos;                 // source column, text
        const Fonte valor = [&](const char* coluna) -> std::string {
            // A column asked for twice returns its first text. Without this it would get a second
            // value and stand twice in the SET list, where SQL allows a column once.
            if (const auto it = textos.find(coluna); it != textos.end()) return it->second;
            Coluna c = DaFolha(fonte, coluna);
            // Must follow DaFolha, so that the width given by the test replaces the declared one.
            if (const auto l = larguras.find(coluna); l != larguras.end()) c.largura = l->second;
            // EXPECT and not ASSERT, because a gtest ASSERT can only leave a function that returns
            // nothing. The message names the table and column that the test asked for in vain.
            EXPECT_NE(c.tipo, 0) << fonte << "." << coluna;
            const auto [sql, texto] = Valor(valores.size(), c);
            valores.emplace_back(coluna, sql);
            return textos[coluna] = texto;
        };
        std::map<std::string, std::string> esperado;
        // Runs before the portal columns are walked, and calls back into `valor` for the texts it
        // combines. Tests also use this call to keep a generated value for a later INSERT. An
        // empty function would throw if called, hence the check.
        if (derivadas) esperado = derivadas(valor);
        const auto [ondeFonte, ondePortal] = Onde(chave, esperado);
        std::string linha;
        bool primeira = true;
        for (const auto& coluna :
             teste::Linhas(programa.Portal,
                           "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                           "WHERE RDB$RELATION_NAME='" +
                               std::string(portal) + "' ORDER BY RDB$FIELD_POSITION")) {
            linha += primeira ? "" : "|";
            primeira = false;
            // Key and derived columns stop here, so a portal column such as ENDERE is not also
            // filled from the source column that shares its name.
            if (const auto it = esperado.find(coluna); it != esperado.end()) {
                linha += it->second;
                continue;
            }
            const auto o = origem.find(coluna);
            // For KVMFIN, TIPVER with "=D" sets TIPVER='D' in the source and expects D in the
            // portal. The entry counts towards the numbering of the values after it.
            if (o != origem.end() && o->second.starts_with("=")) {
                valores.emplace_back(coluna, "'" + o->second.substr(1) + "'");
                linha += o->second.substr(1);
                continue;
            }
            // With an origin the source column has another name: the portal's TIPSAL in KVCSAL
            // reads TIPSL1.
            const std::string nome = o != origem.end() ? o->second : coluna;
            // With no source column nothing is added after the separator, so the portal must hold
            // an empty value there.
            if (DaFolha(fonte, nome).tipo) linha += valor(nome.c_str());
        }
        std::string sets;
        // Source columns that were never asked for are not in the list and keep their demo value.
        for (const auto& [coluna, sql] : valores)
            sets += (sets.empty() ? "" : ", ") + coluna + "=" + sql;
        return {portal,
                {"UPDATE " + std::string(fonte) + " SET " + sets + " WHERE " + ondeFonte},
                std::move(fila),
                "SELECT * FROM " + std::string(portal) + " WHERE " + ondePortal,
                linha};
    }

    // gtest builds a new fixture for each test, so the changes one test makes to the databases do
    // not reach the next.
    teste::ProgramaTeste programa;
};

// These cases are written out by hand because their portal rows are not plain copies: keys change
// name (TABJOR in the source is TABFRE in the portal), columns are joined, and some have no
// source.
TEST_F(ColunasMapeadasTest, CodeListsAndReferenceTables) {
    // In KVTAGE the address and number become "AGE-ENDERE, 77", and city and state become
    // "AGE-CIDADE-AE". In KVTESC the name is the part of INFORM1 between "NOMCLI=" and the next
    // semicolon, and the CIDADE part must not show. The bars that end the KVTSIN and KVTSIN2 rows
    // stand for columns that must stay empty.
    const CasoColunas casos[] = {
        {"KVXSEX",
         {"P:UPDATE KVTPAR SET DESCRI='SEXO-DESCRI' WHERE IDENTI='TABSEX' AND CODIGO='M'"},
         {"0", "PAR", "TABSEX", "M"},
         "SELECT * FROM KVXSEX WHERE CODIGO='M'",
         "M|SEXO-DESCRI"},
        {"KVTFOL",
         {"UPDATE KVTFOL SET DESCRI='FOL-DESCRI', LIBWEB='N' WHERE CODFOL='01' AND MESREF='00'"},
         {"1", "FOL", "01", "00"},
         "SELECT * FROM KVTFOL WHERE CODFOL='01'",
         "01|00|FOL-DESCRI|N"},
        {"KVTFER",
         {"UPDATE KVTFER SET DESFER='FER-DESFER' WHERE TABFER='0001' AND DATFER='2025-01-01'"},
         {"1", "FER", "0001", "01/01/2025"},
         "SELECT * FROM KVTFER WHERE TABFER='0001' AND DATFER='2025-01-01'",
         "0001|01/01/2025|FER-DESFER"},
        {"KVTBCO",
         {"UPDATE KVTBCO SET DESCRI='BCO-DESCRI' WHERE CODBAN='001'"},
         {"1", "BCO", "001"},
         "SELECT * FROM KVTBCO WHERE CODBAN='001'",
         "001|BCO-DESCRI"},
        {"KVTAGE",
         {"UPDATE KVTAGE SET DESCRI='AGE-DESCRI', ENDERE='AGE-ENDERE', NUMERO='77', "
          "BAIRRO='AGE-BAIRRO', CIDADE='AGE-CIDADE', ESTADO='AE' WHERE CODBAN='001' AND "
          "CODAGE='1234'"},
         {"1", "AGE", "001", "1234"},
         "SELECT * FROM KVTAGE WHERE CODBAN='001' AND CODAGE='1234'",
         "001|1234|AGE-DESCRI|AGE-ENDERE, 77|AGE-BAIRRO|AGE-CIDADE-AE"},
        {"KVTCAU",
         {"UPDATE KVTCAU SET DESCRI='CAU-DESCRI', TIPCAU='7' WHERE CODCAU='01'"},
         {"1", "CAU", "01"},
         "SELECT * FROM KVTCAU WHERE CODCAU='01'",
         "01|CAU-DESCRI|7"},
        {"KVTCRG",
         {"UPDATE KVTCRG SET DESCRI='CRG-DESCRI', ABREVI='CRG-ABREVI', NUMCBO='123456' WHERE "
          "TABCRG='0001' AND CODCRG='000001'"},
         {"1", "CRG", "0001", "000001"},
         "SELECT * FROM KVTCRG WHERE TABCRG='0001' AND CODCRG='000001'",
         "0001|000001|CRG-DESCRI|CRG-ABREVI|123456"},
        {"KVTFRE",
         {"UPDATE KVTFRE SET DESCRI='FRE-DESCRI', DESHR1='FRE-DESHR1', DESHR2='FRE-DESHR2', "
          "TOTDIA='01:11', TOTSEM='22:22', TOTMES='333:33' WHERE TABJOR='0001' AND "
          "CODFRE='0001'"},
         {"1", "FRE", "0001", "0001"},
         "SELECT * FROM KVTFRE WHERE TABFRE='0001' AND CODFRE='0001'",
         "0001|0001|FRE-DESCRI|FRE-DESHR1|FRE-DESHR2|01:11|22:22|333:33"},
        {"KVTSIN",
         {"UPDATE KVTSIN SET RAZSOC='SIN-RAZSOC' WHERE CODSIN='0001'"},
         {"1", "SIN", "0001"},
         "SELECT * FROM KVTSIN WHERE CODSIN='0001'",
         "0001|SIN-RAZSOC|||||"},
        {"KVTSIN2",
         {"UPDATE KVTSIN2 SET DESCRI='CLA-DESCRI' WHERE CODSIN='0001' AND CLASSE='0001'"},
         {"1", "CLA", "0001", "0001"},
         "SELECT * FROM KVTSIN2 WHERE CODSIN='0001' AND CLASSE='0001'",
         "0001|0001|CLA-DESCRI||"},
        {"KVTVER",
         {"UPDATE KVTVER SET NOMVER='VER-NOMVER', LIBWEB='N', GRURCT='GRC' WHERE TABVER='0000' "
          "AND CODVER='0001'"},
         {"1", "VER", "0000", "0001"},
         "SELECT * FROM KVTVER WHERE TABVER='0000' AND CODVER='0001'",
         "0000|0001|VER-NOMVER|N|GRC"},
        {"KVTESC",
         {"UPDATE KVWGER SET INFORM1='NOMCLI=ESC-NOMESC;CIDADE=X;' WHERE IDENTI='SYSCLI1'",
          "UPDATE KVWGER SET INFORM1='ESC-EMAIL1' WHERE IDENTI='SYSEMA1'",
          "UPDATE KVWGER SET INFORM1='ESC-EMAIL2' WHERE IDENTI='SYSEMA2'",
          "INSERT INTO KVWGER (IDENTI, INFORM1) VALUES ('SYSEMA3', 'ESC-EMAIL3')"},
         {"1", "ESC"},
         "SELECT * FROM KVTESC",
         "ESC-NOMESC|ESC-EMAIL1|ESC-EMAIL2|ESC-EMAIL3"},
    };
    teste::ConfereColunas(programa, casos);
}

TEST_F(ColunasMapeadasTest, CompanyMovements) {
    // Has to come before the cases are built, since Caso reads the portal's columns at that
    // moment.
    programa.AtualizaEstruturaDoPortal();
    // The queue rows below carry the company and the month but not the level or CODTOM, so the
    // full key is needed to pick one portal row for the comparison.
    const std::vector<Chave> onde{{"CODEMP", "CODEMP", "0001"},
                                  {"CODNIV", "CODNIV", "01"},
                                  {"ANOMES", "ANOMES", "2025-05"},
                                  {"CODFOL", "CODFOL", "01"},
                                  {"CODTOM", "CODTOM", "0000"}};
    // Values follow the position in each list. In KVMGPS, GPSFPA is position 0 and gets AAXX,
    // REMFUN is position 6 and is expected as 7,77, and DATEMI is position 32 and is expected as
    // 05/11/2024. A column added in the middle moves the later values on both sides alike.
    const CasoColunas casos[] = {
        Caso("KVMGPS", "KVMGPS", onde, {"7", "MVE", "0001", "2025-05", "", "5010"},
             {{"GPSFPA", 'T', 4},  {"GPSTER", 'T', 4},  {"GPSPGT", 'T', 4}, {"GPSACI", 'T', 8},
              {"GPSFAP", 'T', 8},  {"FILANT", 'T', 2},  {"REMFUN", 'N'},    {"REMPRO", 'N'},
              {"REMAUT", 'N'},     {"INSSEG", 'N'},     {"INSPRO", 'N'},    {"INSAUT", 'N'},
              {"PEREFU", 'N'},     {"INSEFU", 'N'},     {"PEREPL", 'N'},    {"INSEPL", 'N'},
              {"PEREAU", 'N'},     {"INSEAU", 'N'},     {"PEREAC", 'N'},    {"INSEAC", 'N'},
              {"SALFAM", 'N'},     {"SALMAT", 'N'},     {"DECMAT", 'N'},    {"PERTER", 'N'},
              {"TERCEI", 'N'},     {"CMPVAL", 'N'},     {"CMPINI", 'T', 8}, {"CMPFIN", 'T', 8},
              {"COOTRA", 'N'},     {"RESTIT", 'N'},     {"TOTGPS", 'N'},    {"EMITIU", 'T', 2},
              {"DATEMI", 'D'},     {"NOMUSU", 'T', 20}, {"VALINS", 'N'},    {"VALCOO", 'N'},
              {"ADCINS", 'N'},     {"ADCTER", 'N'},     {"ARESTI", 'N'},    {"ACOMPE", 'N'},
              {"GPSESP", 'T', 2},  {"VENCTO", 'D'},     {"PERMUL", 'N'},    {"PERJUR", 'N'},
              {"TOTNFS", 'N'},     {"RETNFS", 'N'},     {"GPSAGR", 'T', 2}, {"CSTAGR", 'N'},
              {"CMPINIT", 'T', 8}, {"CMPFINT", 'T', 8}, {"CMPVALT", 'N'},   {"COOTRAT", 'N'},
              {"VALCOOT", 'N'},    {"TOTNFST", 'N'},    {"RETNFST", 'N'}}),
        Caso("KVMGPS2", "KVMGPS2", onde, {"7", "MVE", "0001", "2025-05", "", "5020"},
             {{"NOTAS1", 'T', 60},
              {"NOTAS2", 'T', 60},
              {"NOTAS3", 'T', 60},
              {"NOTAS4", 'T', 60},
              {"TOTNFS", 'N'},
              {"RETNFS", 'N'}}),
        Caso("KVMSFP", "KVMSFP", onde, {"7", "MVE", "0001", "2025-05", "", "5030"},
             {{"SFPREC", 'T', 4},  {"RECEVT", 'T', 10}, {"RECORI", 'T', 10}, {"PRCFIS", 'T', 10},
              {"PRVFIS", 'T', 10}, {"PRCJUR", 'T', 10}, {"PRVJUR", 'T', 10}, {"PRCNUM", 'T', 20},
              {"PRCANO", 'T', 4},  {"PRCJCJ", 'T', 10}, {"PRCINI", 'T', 10}, {"PRCFIM", 'T', 10},
              {"REMSAL", 'N'},     {"FGTSAL", 'N'},     {"REM13S", 'N'},     {"FGT13S", 'N'},
              {"CONSOC", 'N'},     {"LIQSFP", 'N'},     {"GERADO", 'T', 2},  {"DATGER", 'D'},
              {"NOMUSU", 'T', 20}}),
        Caso("KVMPIS", "KVMPIS", onde, {"7", "MVE", "0001", "2025-05", "", "5040"},
             {{"PISREC", 'T', 4},
              {"REMPIS", 'N'},
              {"PERPIS", 'N'},
              {"VALPIS", 'N'},
              {"EMITIU", 'T', 2},
              {"DATEMI", 'D'},
              {"NOMUSU", 'T', 20}}),
    };
    teste::ConfereColunas(programa, casos);
}

// The value a case gives the source column `nome`.
std::string Texto(const std::vector<Coluna>& colunas, std::string_view nome) {
    // Compares the characters of the names, not their addresses, and uses the position as Caso
    // does to arrive at the same value.
    for (std::size_t i = 0; i < colunas.size(); ++i)
        if (nome == colunas[i].nome) return Valor(i, colunas[i]).second;
    // A name missing from the list gives an empty text, which then shows as a gap in the derived
    // value.
    return {};
}

TEST_F(ColunasMapeadasTest, ChartUnits) {
    // One list serves all five tables. The columns with an empty portal name feed the derived
    // texts below.
    const std::vector<Coluna> colunas{
        {"NOMINT", 'T', 40},     {"RAZSOC", 'T', 60},    {"ENDERE", 'T', 40, ""},
        {"NUMERO", 'T', 10, ""}, {"COMPLE", 'T', 40},    {"BAIRRO", 'T', 40},
        {"CIDADE", 'T', 40, ""}, {"ESTADO", 'T', 2, ""}, {"NUMCEP", 'T', 6, ""},
        {"CMPCEP", 'T', 4, ""},  {"NUMDDD", 'T', 4, ""}, {"TELEFO", 'T', 15, ""},
        {"TIPINS", 'T', 2},      {"NUMINS", 'T', 20},    {"NUMCEI", 'T', 20},
        {"INSEST", 'T', 20},     {"OUTINS", 'T', 20},    {"MATRIZ", 'T', 20}};
    const auto t = [&colunas](const char* nome) { return Texto(colunas, nome); };
    // Built from the same positions as the source values: NUMCEP is position 8 with width 6 and
    // CMPCEP position 9 with width 4, so the portal must show AIXXXX-AJXX.
    const std::map<std::string, std::string> derivadas{
        {"ENDERE", t("ENDERE") + ", " + t("NUMERO")},
        {"CIDEST", t("CIDADE") + "-" + t("ESTADO")},
        {"NUMCEP", t("NUMCEP") + "-" + t("CMPCEP")},
        {"TELEFO", "(" + t("NUMDDD") + ") " + t("TELEFO")}};
    struct Nivel {
        // The last two are the portal's names for the source key columns CODTAB and CODNIV, which
        // are the same in all five source tables. The subgroup goes into the queue row.
        const char *subgrupo, *fonte, *portal, *tabela, *codigo;
    };
    const Nivel niveis[] = {{"DEP", "KVTDEP", "KVTDEP", "TABORG", "CODDEP"},
                            {"SET", "KVTSET", "KVTSET", "TABORG", "CODSET"},
                            {"SEC", "KVTSEC", "KVTSEC", "TABORG", "CODSEC"},
                            {"CCU", "KVTCEN", "KVTCCU", "TABORG", "CODCCU"},
                            {"TOM", "KVTTOM", "KVTTOM", "TABTOM", "CODTOM"}};
    std::vector<CasoColunas> casos;
    for (const auto& n : niveis)
        casos.push_back(Caso(n.fonte, n.portal,
                             {{"CODTAB", n.tabela, "0001"}, {"CODNIV", n.codigo, "0001"}},
                             {"2", n.subgrupo, "0001", "0001"}, colunas, derivadas));
    teste::ConfereColunas(programa, casos);
}

TEST_F(ColunasMapeadasTest, EmployeeRecords) {
    programa.AtualizaEstruturaDoPortal();
    const auto funcionario = [](const char* codcad) {
        return std::vector<Chave>{{"CODEMP", "CODEMP", "0001"}, {"CODCAD", "CODCAD", codcad}};
    };
    // Takes the key by value and returns the longer copy, so the lists passed in stay as they
    // were.
    const auto com = [](std::vector<Chave> k, std::vector<Chave> mais) {
        k.insert(k.end(), mais.begin(), mais.end());
        return k;
    };
    // C++ does not fix which of the two calls runs first, so the numbering may vary. The result
    // still holds, because SQL and expected text come from the same call.
    const auto cidade = [](const Fonte& v) { return v("CIDADE") + "-" + v("ESTADO"); };
    const auto cep = [](const Fonte& v) { return v("NUMCEP") + "-" + v("CMPCEP"); };
    // The employee changes from case to case: the one named must already have a row with that key
    // in the source table, or the UPDATE would touch nothing.
    const CasoColunas casos[] = {
        Automatico("KVCDOC", "KVCDOC", funcionario("000001"),
                   {"5", "FUN", "0001", "000001", "3020"}),
        Automatico("KVCNAT", "KVCNAT", funcionario("000001"),
                   {"5", "FUN", "0001", "000001", "3030"}, {},
                   [&](const Fonte& v) {
                       return std::map<std::string, std::string>{{"CIDEST", cidade(v)},
                                                                 {"NUMCEP", cep(v)}};
                   }),
        Automatico("KVCEND", "KVCEND", funcionario("000001"),
                   {"5", "FUN", "0001", "000001", "3040"}, {},
                   [&](const Fonte& v) {
                       // The mobile number shows why the widths are shortened: with 2 digits for
                       // DDDCEL and 10 for NUMCEL, the joined text takes 15 characters, counting
                       // the brackets and the blank.
                       return std::map<std::string, std::string>{
                           {"ENDERE", v("TIPLOG") + " " + v("LOGRAD") + ", " + v("NUMERO")},
                           {"CIDEST", cidade(v)},
                           {"NUMCEP", cep(v)},
                           {"TELEFO", "(" + v("NUMDDD") + ") " + v("TELEFO")},
                           {"NUMCEL", "(" + v("DDDCEL") + ") " + v("NUMCEL")}};
                   },
                   {{"DDDCEL", 2}, {"NUMCEL", 10}}),
        Automatico("KVCCJG", "KVCCNJ", funcionario("000001"),
                   {"5", "FUN", "0001", "000001", "3050"}, {}, {}, {{"DEPIRF", 2}}),
        Automatico("KVCDEP", "KVCDEP", com(funcionario("000001"), {{"SEQUEN", "SEQUEN", "0001"}}),
                   {"5", "FUN", "0001", "000001", "3060", "0001"}, {{"DEPVIN", "CODVIN"}},
                   [](const Fonte& v) {
                       // The returned texts are dropped on purpose. Asking puts both columns into
                       // the UPDATE with generated values, and the portal must show S for them and
                       // not the values themselves.
                       v("TIPOSF");
                       v("TIPOIR");
                       return std::map<std::string, std::string>{{"TIPOSF", "S"}, {"TIPOIR", "S"}};
                   }),
        Automatico("KVCEXP", "KVCEXP", com(funcionario("000003"), {{"SEQUEN", "SEQUEN", "0001"}}),
                   {"5", "FUN", "0001", "000003", "3070", "0001"}),
        Automatico("KVCAFA", "KVCAFA", com(funcionario("000002"), {{"SEQUEN", "SEQUEN", "0001"}}),
                   {"5", "FUN", "0001", "000002", "3080", "0001"}),
        Automatico("KVCFER", "KVCFER",
                   com(funcionario("000001"),
                       {{"ANOREF", "ANOREF", "2024"}, {"SEQUEN", "SEQUEN", "0001"}}),
                   {"5", "FUN", "0001", "000001", "3090", "2024", "0001"}),
        Automatico("KVCSAL", "KVCSAL",
                   com(funcionario("000001"),
                       {{"ANOMES", "ANOMES", "2025-05"}, {"CODFOL", "CODFOL", "01"}}),
                   {"5", "FUN", "0001", "000001", "3110", "2025-05", "01"},
                   {{"TIPSAL", "TIPSL1"}, {"VALSAL", "VALSL1"}}),
        Automatico("KVCLOT", "KVCLOT",
                   com(funcionario("000001"),
                       {{"ANOMES", "ANOMES", "2025-05"}, {"CODFOL", "CODFOL", "01"}}),
                   {"5", "FUN", "0001", "000001", "3120", "2025-05", "01"}),
        Automatico("KVCGPS", "KVCGPS",
                   com(funcionario("000001"),
                       {{"ANOMES", "ANOMES", "2025-05"}, {"CODFOL", "CODFOL", "01"}}),
                   {"5", "FUN", "0001", "000001", "3140", "2025-05", "01"}),
        Automatico("KVCRES", "KVCRES",
                   com(funcionario("000004"),
                       {{"ANOMES", "ANOMES", "2025-05"}, {"CODFOL", "CODFOL", "01"}}),
                   {"5", "FUN", "0001", "000004", "3150", "2025-05", "01"}),
    };
    teste::ConfereColunas(programa, casos);
}

TEST_F(ColunasMapeadasTest, EmployeeRegisterAndResults) {
    programa.AtualizaEstruturaDoPortal();
    const auto chave = [](const char* codcad, std::vector<Chave> mais) {
        std::vector<Chave> k{{"CODEMP", "CODEMP", "0001"}, {"CODCAD", "CODCAD", codcad}};
        k.insert(k.end(), mais.begin(), mais.end());
        return k;
    };
    const std::vector<Chave> maio{{"ANOMES", "ANOMES", "2025-05"}, {"CODFOL", "CODFOL", "01"}};
    std::vector<Chave> calculo = maio;
    calculo.push_back({"CODTOM", "CODTOM", "0000"});
    // Read from the documents table, not from the register row under test. at(0) throws if the
    // employee has no document row, which fails the test at once.
    const std::string cpf = teste::Linhas(programa.Dados,
                                          "SELECT NUMCPF FROM KVCDOC WHERE CODEMP='0001' AND "
                                          "CODCAD='000002'")
                                .at(0);
    // Only the digits are kept, so a number stored with dots or a dash, such as 12.3-4, gives
    // 1234.
    std::string senha;
    for (char c : cpf)
        if (c >= '0' && c <= '9') senha += c;
    // One financial entry of a calculation.
    std::vector<Chave> entrada = calculo;
    // The entry's own numbers are taken from the data. It is chosen with TIPVER 'P' because the
    // case below sets 'D', so an old value left in the portal would show.
    const auto lancamento = Divide(
        teste::Linhas(programa.Dados,
                      "SELECT FIRST 1 ANOFER, SEQFER, SEQUEN FROM KVMFIN WHERE CODEMP='0001' AND "
                      "CODCAD='000001' AND ANOMES='2025-05' AND CODFOL='01' AND CODTOM='0000' "
                      "AND TIPVER='P' ORDER BY SEQUEN")
            .at(0));
    entrada.push_back({"ANOFER", "ANOFER", lancamento.at(0)});
    entrada.push_back({"SEQFER", "SEQFER", lancamento.at(1)});
    entrada.push_back({"SEQUEN", "SEQUEN", lancamento.at(2)});
    // The occupation code comes from the position table of the company's period.
    std::string cargo;
    // The row in force is the latest one not after May 2025. Periods are written year first, so
    // comparing them as text puts them in date order.
    const std::string tabela = teste::Linhas(programa.Dados,
                                             "SELECT FIRST 1 TABFNC FROM KVTEMP2 WHERE "
                                             "CODEMP='0001' AND ANOMES<='2025-05' ORDER BY ANOMES "
                                             "DESC")
                                   .at(0);
    // Not const, because the KVCFUN case gets one more source statement after the array is built.
    CasoColunas casos[] = {
        // A new register row: its password from the documents' CPF.
        Automatico("KVCCAD", "KVCCAD", chave("000002", {}),
                   {"5", "FUN", "0001", "000002", "3010", "2025-05", "01"}, {},
                   [&](const Fonte&) {
                       return std::map<std::string, std::string>{{"SENHA", senha}};
                   }),
        Automatico("KVCFUN", "KVCFUN", chave("000001", maio),
                   {"5", "FUN", "0001", "000001", "3100", "2025-05", "01"},
                   {{"CODFUN", "CODCRG1"}, {"DESFUN", "DESCRG1"}},
                   [&](const Fonte& v) {
                       // Keeps the generated position code, which exists only once Automatico has
                       // called this function. Being asked for first, CODCRG1 gets value number 0,
                       // and the portal's CODFUN then reuses that same text.
                       cargo = v("CODCRG1");
                       return std::map<std::string, std::string>{{"NUMCBO", "CBO-NOVO"}};
                   }),
        Automatico("KVCAFA2", "KVCAFA2", chave("000002", {{"SEQUEN", "SEQUEN", "0001"}}),
                   {"5", "FUN", "0001", "000002", "3080", "0001"}),
        Automatico("KVCSIN", "KVCSIN",
                   chave("000005", {{"ANOMES", "ANOMES", "2025-03"},
                                    {"CODFOL", "CODFOL", "01"},
                                    {"CODVER", "CODVER", "0501"}}),
                   {"5", "FUN", "0001", "000005", "3130", "2025-03", "01", "0501"}),
        Automatico("KVMBSS", "KVMBSS", chave("000001", calculo),
                   {"5", "FUN", "0001", "000001", "4010", "2025-05", "01"}),
        Automatico("KVMFIN", "KVMFIN", chave("000001", entrada),
                   {"5", "FUN", "0001", "000001", "4010", "2025-05", "01"}, {{"TIPVER", "=D"}}),
        Automatico("KVMPRV", "KVMPRV", chave("000001", {{"ANOMES", "ANOMES", "2025-05"}}),
                   {"5", "FUN", "0001", "000001", "4080", "2025-05", "90"}),
    };
    // Has to follow the building of the cases, since `cargo` is empty until then. The generated
    // code needs a row in the position table, or there would be no CBO-NOVO to find.
    for (auto& c : casos)
        if (std::string_view(c.tabela) == "KVCFUN")
            c.fonte.push_back("INSERT INTO KVTCRG (TABCRG, CODCRG, NUMCBO) VALUES ('" + tabela +
                              "', '" + cargo + "', 'CBO-NOVO')");
    teste::ConfereColunas(programa, casos);
}

// The contract row of a period: the contract record in effect, and its working hours, position,
// salary and placement in effect, each looked up.
TEST_F(ColunasMapeadasTest, ContractRow) {
    programa.AtualizaEstruturaDoPortal();
    // Returns the columns of the first row by position. A query that finds nothing throws in
    // at(0), so missing demo data stops the test here and not in a later comparison.
    const auto um = [this](const std::string& sql) {
        return Divide(teste::Linhas(programa.Dados, sql).at(0));
    };
    // The first piece is the hours table used for the INSERT at the end, the second the position
    // table used in the next query.
    const auto empresa =
        um("SELECT FIRST 1 TABJOR, TABFNC FROM KVTEMP2 WHERE CODEMP='0001' AND ANOMES<='2025-05' "
           "ORDER BY ANOMES DESC");
    // An inner join: the employee's current position code must exist in the company's position
    // table, or no row comes back.
    const auto funcao =
        um("SELECT f.CODCRG1, c.NUMCBO FROM KVCFUN f JOIN KVTCRG c ON c.TABCRG='" + empresa[1] +
           "' AND c.CODCRG=f.CODCRG1 WHERE f.CODEMP='0001' AND f.CODCAD='000001' AND "
           "f.ANOMES='2025-05' AND f.CODFOL='01'");
    const auto salario =
        um("SELECT VALSL1, TIPSL1 FROM KVCSAL WHERE CODEMP='0001' AND CODCAD='000001' AND "
           "ANOMES='2025-05' AND CODFOL='01'");
    // The order of the columns matters: pieces 0 to 4 are used by number in the expected row.
    const auto lotacao =
        um("SELECT CODDEP, CODSET, CODSEC, CODCCU, CODTOM FROM KVCLOT WHERE CODEMP='0001' AND "
           "CODCAD='000001' AND ANOMES='2025-05' AND CODFOL='01'");
    std::string frequencia;
    CasoColunas caso = Automatico(
        "KVCCAD2", "KVCCAD2", {{"CODEMP", "CODEMP", "0001"}, {"CODCAD", "CODCAD", "000001"}},
        {"5", "FUN", "0001", "000001", "3010", "2025-05", "01"}, {{"CODFRE", "CODFRQ"}},
        [&](const Fonte& v) {
            // Asking for CODFRQ fixes the hours code the contract will carry, and keeps it for the
            // INSERT below. The portal's CODFRE takes the same text through the origin map.
            frequencia = v("CODFRQ");
            return std::map<std::string, std::string>{
                {"ANOMES", "2025-05"},  {"DESHOR", "HORARIO-UM HORARIO-DOIS"},
                {"CODFUN", funcao[0]},  {"NUMCBO", funcao[1]},
                {"VALSAL", salario[0]}, {"TIPSAL", salario[1]},
                {"CODDEP", lotacao[0]}, {"CODSET", lotacao[1]},
                {"CODSEC", lotacao[2]}, {"CODCCU", lotacao[3]},
                {"CODTOM", lotacao[4]}};
        });
    // The hours code was made up by Valor, so its row is added here under the company's hours
    // table. The portal must join the two descriptions with a blank: HORARIO-UM HORARIO-DOIS.
    caso.fonte.push_back("INSERT INTO KVTFRE (TABJOR, CODFRE, DESHR1, DESHR2) VALUES ('" +
                         empresa[0] + "', '" + frequencia + "', 'HORARIO-UM', 'HORARIO-DOIS')");
    // The single case is passed as a pointer and a count of one.
    teste::ConfereColunas(programa, {&caso, 1});
}

}  // namespace
}  // namespace kv

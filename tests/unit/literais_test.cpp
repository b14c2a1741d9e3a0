#include "fb/literais.h"

#include <gtest/gtest.h>

namespace kv::detail {
namespace {

// Which literals of a statement become parameters: a wrong split would change what the
// statement does, so anything unusual keeps its text.
TEST(SeparaLiterais, SoLiteraisSimplesViramParametros) {
    const struct {
        std::string sql;
        std::string forma;
        std::vector<std::string> valores;
    } casos[] = {
        {"SELECT * FROM T WHERE A = 'x' AND B='O''Brien'",
         "SELECT * FROM T WHERE A = ? AND B=?",
         {"x", "O'Brien"}},
        {"INSERT INTO T (A, B) Values  ('', ';--')",
         "INSERT INTO T (A, B) Values  (?, ?)",
         {"", ";--"}},
        {"DELETE FROM T WHERE RDB$DB_KEY = X'00FF' AND A = '1'",
         "DELETE FROM T WHERE RDB$DB_KEY = ? AND A = ?",
         {std::string("\x00\xFF", 2), "1"}},
        {"SELECT * FROM T WHERE D = DATE '2025-05-01' AND A = 'a'",
         "SELECT * FROM T WHERE D = DATE '2025-05-01' AND A = ?",
         {"a"}},
        {"SELECT * FROM T WHERE A = _WIN1252 'a'", "SELECT * FROM T WHERE A = _WIN1252 'a'", {}},
        {"SELECT * FROM T", "SELECT * FROM T", {}},
        // Compared, listed or assigned whole: the parameter takes the type of the other side,
        // as Firebird converts the literal to it.
        {"SELECT * FROM T WHERE '1' = A OR (B <> 'b') OR C >= 'c' OR D != 'd' ORDER BY A",
         "SELECT * FROM T WHERE ? = A OR (B <> ?) OR C >= ? OR D != ? ORDER BY A",
         {"1", "b", "c", "d"}},
        {"SELECT * FROM T WHERE A NOT IN ('1', '2') AND B IN (SELECT B FROM U WHERE C = 'c')",
         "SELECT * FROM T WHERE A NOT IN (?, ?) AND B IN (SELECT B FROM U WHERE C = ?)",
         {"1", "2", "c"}},
        {"UPDATE T SET A = '1', B = 'b' WHERE C = 'c'",
         "UPDATE T SET A = ?, B = ? WHERE C = ?",
         {"1", "b", "c"}},
        {"UPDATE T SET A = CASE WHEN B = 'b' THEN 1 END",
         "UPDATE T SET A = CASE WHEN B = ? THEN 1 END",
         {"b"}},
        // Next to an operator, in a function, a CASE result, BETWEEN, LIKE, a select list, a
        // nested parenthesis: the literal's own type counts, so it stays text.
        {"UPDATE T SET A = A * '1.5' WHERE B = '2' || C",
         "UPDATE T SET A = A * '1.5' WHERE B = '2' || C",
         {}},
        {"UPDATE T SET A = '1.5' + A, B = -'1', C = 'x' COLLATE PT_BR",
         "UPDATE T SET A = '1.5' + A, B = -'1', C = 'x' COLLATE PT_BR",
         {}},
        {"SELECT COALESCE(A, '2.6') FROM T WHERE B = IIF(C = '1', D, '2')",
         "SELECT COALESCE(A, '2.6') FROM T WHERE B = IIF(C = ?, D, '2')",
         {"1"}},
        {"SELECT 'x' AS K FROM T WHERE A BETWEEN '1' AND '2' OR B LIKE 'b%'",
         "SELECT 'x' AS K FROM T WHERE A BETWEEN '1' AND '2' OR B LIKE 'b%'",
         {}},
        {"INSERT INTO T VALUES ('1', ('2'), UPPER('3'), '4' || '5', N'6')",
         "INSERT INTO T VALUES (?, ('2'), UPPER('3'), '4' || '5', N'6')",
         {"1"}},
        {"UPDATE T SET A = CASE B WHEN '1' THEN 'x' ELSE 'y' END",
         "UPDATE T SET A = CASE B WHEN '1' THEN 'x' ELSE 'y' END",
         {}},
        // Kept whole: a parameter mark, a comment, a quoted name, a literal left open.
        {"SELECT * FROM T WHERE A = ? AND B = 'b'", "SELECT * FROM T WHERE A = ? AND B = 'b'", {}},
        {"SELECT * FROM T WHERE A = 'a' -- it's", "SELECT * FROM T WHERE A = 'a' -- it's", {}},
        {"SELECT * FROM T /* 'x' */ WHERE A = 'a'", "SELECT * FROM T /* 'x' */ WHERE A = 'a'", {}},
        {"INSERT INTO T VALUES (\"a\", 'b')", "INSERT INTO T VALUES (\"a\", 'b')", {}},
        {"SELECT * FROM T WHERE A = 'a", "SELECT * FROM T WHERE A = 'a", {}},
        {"UPDATE T SET B = 'abc''", "UPDATE T SET B = 'abc''", {}},
        {"UPDATE T SET B = '''", "UPDATE T SET B = '''", {}},
        {"UPDATE T SET B = 'x' WHERE A = 'it''", "UPDATE T SET B = 'x' WHERE A = 'it''", {}},
    };
    for (const auto& c : casos) {
        const FormaComando f = SeparaLiterais(c.sql);
        EXPECT_EQ(f.texto, c.forma) << c.sql;
        std::vector<std::string> valores;
        for (const auto& v : f.valores) valores.push_back(v.bytes);
        EXPECT_EQ(valores, c.valores) << c.sql;
    }
}

}  // namespace
}  // namespace kv::detail

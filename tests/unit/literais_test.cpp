#include "db/fb_literais.h"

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
        {"SELECT * FROM T WHERE A = 'x' AND B='O''Brien'", "SELECT * FROM T WHERE A = ? AND B=?",
         {"x", "O'Brien"}},
        {"INSERT INTO T (A, B) Values  ('', ';--')", "INSERT INTO T (A, B) Values  (?, ?)",
         {"", ";--"}},
        {"DELETE FROM T WHERE RDB$DB_KEY = X'00FF' AND A = '1'",
         "DELETE FROM T WHERE RDB$DB_KEY = ? AND A = ?", {std::string("\x00\xFF", 2), "1"}},
        {"SELECT * FROM T WHERE D = DATE '2025-05-01' AND A = 'a'",
         "SELECT * FROM T WHERE D = DATE '2025-05-01' AND A = ?", {"a"}},
        {"SELECT * FROM T WHERE A = _WIN1252 'a'", "SELECT * FROM T WHERE A = _WIN1252 'a'", {}},
        {"SELECT * FROM T", "SELECT * FROM T", {}},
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

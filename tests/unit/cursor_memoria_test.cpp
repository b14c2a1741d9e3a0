// The in-memory cursor the whole-portal pass feeds the group loops with: rows built in memory,
// read in parts, and deletes that only take the row out of the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fb/cursor.h"

namespace kv {
namespace {

// A cursor over parts {a1, a2}, {}, {b1}, {c1, c2}: an empty part is skipped by the supplier.
struct Partes {
    std::vector<std::vector<std::string>> partes{{"a1", "a2"}, {}, {"b1"}, {"c1", "c2"}};
    std::size_t proxima = 0;

    bool Proxima(Cursor& c) {
        while (proxima < partes.size()) {
            const auto& p = partes[proxima++];
            c.Recomeca();
            for (const auto& v : p) c.AcrescentaLinha({v, "x"});
            c.Conclui();
            if (!p.empty()) return true;
        }
        return false;
    }
    Cursor Abre() {
        Cursor c = Cursor::EmMemoria("teste", {"CODIG1", "CODIG2"}, {"CODIG1"});
        c.DefineContinuacao([this](Cursor& x) { return Proxima(x); });
        Proxima(c);
        return c;
    }
};

TEST(CursorMemoriaTest, MovesAndDeletesCrossThePartsInOrder) {
    struct Caso {
        const char* nome;
        bool exclui;  // the loop deletes each row (a row handled) or moves on (a row kept)
    };
    for (const Caso caso : {Caso{"deletes", true}, Caso{"moves", false}}) {
        Partes partes;
        Cursor c = partes.Abre();
        std::vector<std::string> vistas;
        while (!c.Eof()) {
            vistas.push_back(c.Campo("CODIG1"));
            EXPECT_EQ(c.Campo("CODIG2"), "x");
            if (caso.exclui)
                c.Delete();
            else
                c.Next();
        }
        EXPECT_EQ(vistas, (std::vector<std::string>{"a1", "a2", "b1", "c1", "c2"})) << caso.nome;
        // The last part stays as the loop left it; nothing more comes.
        c.Next();
        EXPECT_TRUE(c.Eof()) << caso.nome;
    }
}

TEST(CursorMemoriaTest, AWholeCursorWithoutPartsDeletesInMemory) {
    Cursor c = Cursor::EmMemoria("teste", {"A"});
    for (const char* v : {"1", "2", "3"}) c.AcrescentaLinha({v});
    c.Conclui();
    ASSERT_EQ(c.RecordCount(), 3u);
    c.Next();
    c.Delete();  // no database behind it: the row only leaves the cursor
    EXPECT_EQ(c.Campo("A"), "3");
    EXPECT_EQ(c.RecordCount(), 2u);
    c.Delete();
    EXPECT_TRUE(c.Eof());
    EXPECT_EQ(c.Campo("A"), "1");
    EXPECT_THROW(c.AcrescentaLinha({"1", "2"}), ErroCursor);
    // A cursor read from a database is never rebuilt.
    Cursor fechado;
    EXPECT_THROW(fechado.Recomeca(), ErroCursor);
}

}  // namespace
}  // namespace kv

/*
 * Pins down how dates and times typed as text are normalised, validated, taken apart and added,
 * and how digit strings, comma lists and key parts are checked. Most tests run a table of inputs
 * and expected results through one or more functions and name the failing input. The date
 * functions work on character positions rather than parsed numbers, so the tables also fix what
 * odd or short input yields. Formatting does not imply validity: Formata_Hora can return a time
 * that Hora_Valida refuses.
 */
#include "support/xxuger.h"

#include <gtest/gtest.h>

#include "support/texto.h"
#include "support/xxumsg.h"

namespace kv {
namespace {

struct Conversao {
    const char* entrada;
    const char* esperado;
};

TEST(FormataData, FormasDigitadasESeparadas) {
    // The slashed eight-character form is read at fixed positions: in "1/2/2010" the day is "1/",
    // the month "/2" and the year "10", which becomes 2010, hence "1///2/2010". Length alone does
    // not decide the outcome: "15.03/2010" gets its separators rewritten, while "15-03-2010", just
    // as long, comes back unchanged. A zero month in the MMYY forms clears the year as well.
    const Conversao casos[] = {
        {"", "00/00/0000"},
        {"0", "00/00/0000"},
        // MMYY and MM/YY
        {"0312", "03/2012"},
        {"0399", "03/1999"},
        {"0012", "00/0000"},
        {"03/12", "03/2012"},
        {"00/12", "00/0000"},
        // DDMMYY and DD/MM/YY, with the century pivot at 50
        {"150349", "15/03/2049"},
        {"150350", "15/03/1950"},
        {"150300", "15/03/2000"},
        {"15/03/49", "15/03/2049"},
        {"15/03/99", "15/03/1999"},
        {"000049", "00/00/0000"},
        {"00/00/49", "00/00/0000"},
        {"150049", "15/00/2049"},  // only a zero day and month together mean "no date"
        // a "month" above 12 is a month with a four-digit year
        {"032024", "03/2024"},
        {"03/20/24", "03/2024"},
        // DDMMAAAA, MM/AAAA, DD/MM/AAAA
        {"15032010", "15/03/2010"},
        {"03/2010", "03/2010"},
        {"12/2011", "12/2011"},
        {"15/03/2010", "15/03/2010"},
        {"15.03/2010", "15/03/2010"},  // separators rewritten
        // cut by position, whatever the slashes say
        {"1/2/2010", "1///2/2010"},
        // other lengths unchanged
        {"15/3/2010", "15/3/2010"},
        {"15-03-2010", "15-03-2010"},
        {"123", "123"},
        {"1/1", "1/1"},
    };
    for (const auto& c : casos) EXPECT_EQ(Formata_Data(c.entrada), c.esperado) << c.entrada;
}

TEST(DatasPorPosicao, PartesEDatasVazias) {
    struct Caso {
        const char* data;
        const char* aaaammdd;
        const char* aaaa_mm;
        const char* ano;
        const char* mes;
        bool vazia;
    };
    // The year is what stands from the seventh character on, so "15/03" has none and gives
    // "/03/15". Empty text is uneven: the year and month functions fill it with zeros, but
    // Data_AAAAMMDD returns the bare separators. A date counts as empty when its day or its month
    // is "00", even with a real year; a missing year does not make it empty.
    const Caso casos[] = {
        {"15/03/2010", "2010/03/15", "2010-03", "2010", "03", false},
        {"", "//", "0000-00", "0000", "00", true},
        {"00/00/0000", "0000/00/00", "0000-00", "0000", "00", true},
        {"00/03/2010", "2010/03/00", "2010-03", "2010", "03", true},
        {"15/00/2010", "2010/00/15", "2010-00", "2010", "00", true},
        {"15/03", "/03/15", "-03", "", "03", false},  // short text: no crash
        {"1", "//1", "-", "", "", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(Data_AAAAMMDD(c.data), c.aaaammdd);
        EXPECT_EQ(Data_AAAA_MM(c.data), c.aaaa_mm);
        EXPECT_EQ(Data_Ano(c.data), c.ano);
        EXPECT_EQ(Data_Mes(c.data), c.mes);
        EXPECT_EQ(Data_Vazia(c.data), c.vazia);
    }
}

TEST(FormataHora, DigitosAlinhadosADireita) {
    // Non-digits are dropped, the last four digits kept and zeros added on the left, so "12:5"
    // becomes 125, then 0125, then "01:25" and not "12:05". No range is applied: "8.3" gives
    // "00:83".
    const Conversao casos[] = {
        {"830", "08:30"},
        {"8:30", "08:30"},
        {"8.3", "00:83"},
        {"8", "00:08"},
        {"", "00:00"},
        {"1230", "12:30"},
        {"12:5", "01:25"},
        {"12:30", "12:30"},
        {"abc", "00:00"},
        {"::", "00:00"},
        {"1a2b", "00:12"},
        // five or more digits: the last four stand
        {"12345", "23:45"},
        {"99999999999", "99:99"},
    };
    for (const auto& c : casos) EXPECT_EQ(Formata_Hora(c.entrada), c.esperado) << c.entrada;
}

TEST(HoraValida, ComparaTextosEAvisaQuandoInvalida) {
    struct Caso {
        const char* hora;
        bool valida;
    };
    // Empty text passes as valid, but anything else must have the full HH:MM shape, so "8:30"
    // fails although its value is a real time.
    const Caso casos[] = {
        {"", true},        {"00:00", true}, {"08:30", true},  {"23:59", true},
        {"08:83", false},  {"8:30", false}, {"24:00", false}, {"23:60", false},
        {"08:300", false}, {"12", false},   {"ab:cd", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.hora);
        // A new presenter for each case keeps the count of dialogs shown to this one call.
        ApresentadorRoteiro roteiro;
        Mensagens mensagens(roteiro);
        EXPECT_EQ(Hora_Valida(c.hora, &mensagens), c.valida);
        if (c.valida) {
            EXPECT_TRUE(roteiro.Exibidas.empty());
        } else {
            // ASSERT leaves the test here when no dialog was shown, so the lines below do not
            // index an empty container.
            ASSERT_EQ(roteiro.Exibidas.size(), 1u);
            EXPECT_EQ(roteiro.Exibidas[0].Tipo, TipoDialogo::Mensagem);
            EXPECT_EQ(roteiro.Exibidas[0].Texto, cp1252("Hora inválida !!!"));
        }
        // Without dialogs it answers the same.
        EXPECT_EQ(Hora_Valida(c.hora), c.valida);
    }
}

TEST(SomaHoras, SomaEDaAVoltaNaMeiaNoite) {
    struct Caso {
        const char* a;
        const char* b;
        const char* soma;
    };
    // An empty operand counts as zero, and a one-digit hour is accepted here though Hora_Valida
    // refuses it. Seconds are added and carried before being cut off: 10:59:30 plus 00:00:30 gives
    // 11:00, while 10:15:42 plus 00:05 gives 10:20. Past midnight a day is taken off: 23:59 twice
    // is 47:58, so 23:58.
    const Caso casos[] = {
        {"23:00", "02:00", "01:00"},
        {"10:15:42", "00:05", "10:20"},
        {"", "", "00:00"},
        {"08:30", "", "08:30"},
        {"", "00:05", "00:05"},
        {"8:30", "00:05", "08:35"},
        {"10:59:30", "00:00:30", "11:00"},
        {"23:59:59", "00:00:01", "00:00"},
        {"23:59", "23:59", "23:58"},
        {"12:34", "11:26", "00:00"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(Soma_Horas(c.a, c.b), c.soma) << c.a << " + " << c.b;
    }
}

TEST(SomaHoras, OperandoInvalidoLevantaHoraInvalida) {
    const char* invalidas[] = {"25:00", "24:00",  "12:60", "12:00:60", "abc",
                               "12",    "12:5",   ":30",   "123:00",   "12:00:00:00",
                               "12:3a", "12:30 ", "-1:00", "12::30"};
    for (const char* h : invalidas) {
        SCOPED_TRACE(h);
        // Each bad text is tried as first and as second operand, so both are known to be checked
        // and the error must name the one at fault.
        for (bool primeiro : {true, false}) {
            try {
                if (primeiro)
                    Soma_Horas(h, "00:05");
                else
                    Soma_Horas("00:05", h);
                // Reached only when nothing was thrown; without it a sum that accepted the bad
                // operand would pass unnoticed.
                ADD_FAILURE() << "no error";
            } catch (const HoraInvalida& e) {
                EXPECT_EQ(e.Hora(), h);
                EXPECT_NE(std::string(e.what()).find(h), std::string::npos);
            }
        }
    }
}

TEST(SoNumeros, MantemOsDigitosNaOrdem) {
    EXPECT_EQ(So_Numeros("12.345.678/0001-90"), "12345678000190");
    // In Windows-1252 º and é are single bytes above 0x7F, negative where char is signed, and they
    // must not be taken for digits.
    EXPECT_EQ(So_Numeros(cp1252("nº 0a1 é")), "01");
    EXPECT_EQ(So_Numeros(""), "");
}

TEST(ExisteNaLista, EntradasTerminadasPorVirgula) {
    struct Caso {
        const char* item;
        const char* lista;
        bool existe;
    };
    // A comma ends an entry, so text after the last comma is ignored. Entries are compared whole,
    // which is why "0" does not match "01". Since an entry is cut to 10 characters, "12345678901,"
    // holds "1234567890" and the 11-character item cannot equal it.
    const Caso casos[] = {
        {"31", "01,02,31", false},  // the last entry has no comma
        {"31", "01,31,", true},
        {"01", "01,02,", true},
        {"02", "01,02,", true},
        {"0", "01,02,", false},
        {"01", "", false},
        {"01", "01", false},
        {"", "", false},
        {"", ",", true},                         // an empty entry equals an empty item
        {"12345678901", "12345678901,", false},  // longer than 10 never matches
        {"1234567890", "12345678901,", true},    // entries are cut to 10
    };
    for (const auto& c : casos) {
        EXPECT_EQ(Existe_Na_Lista(c.item, c.lista), c.existe)
            << "'" << c.item << "' in '" << c.lista << "'";
    }
}

TEST(ChavesDaFila, FormatoDasPartes) {
    struct Caso {
        // A plain function pointer lets one table drive all the checks; nome only labels a
        // failure, since the pointer would not print as a name.
        bool (*checa)(std::string_view);
        const char* nome;
        const char* texto;
        bool aceita;
    };
    // The period accepts "0000-00" as well as real months, and its year limit lies between the
    // cases "2100-12" and "2101-01".
    const Caso casos[] = {
        {Eh_Periodo, "Periodo", "2010-03", true},
        {Eh_Periodo, "Periodo", "0000-00", true},
        {Eh_Periodo, "Periodo", "2100-12", true},
        {Eh_Periodo, "Periodo", "2011-13", false},
        {Eh_Periodo, "Periodo", "2101-01", false},
        {Eh_Periodo, "Periodo", "2010/03", false},
        {Eh_Periodo, "Periodo", "2010-3", false},
        {Eh_Periodo, "Periodo", "", false},
        {Eh_Folha, "Folha", "01", true},
        {Eh_Folha, "Folha", "1", false},
        {Eh_Folha, "Folha", "", false},
        {Eh_Sequen, "Sequen", "1", true},
        {Eh_Sequen, "Sequen", "", false},
        {Eh_Verba, "Verba", "0101", true},
        {Eh_Verba, "Verba", "101", false},
        {Eh_Ano, "Ano", "2010", true},
        {Eh_Ano, "Ano", "", false},
        {Eh_ClaFol, "ClaFol", "AB", true},
        {Eh_ClaFol, "ClaFol", "ABC", false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(c.checa(c.texto), c.aceita) << c.nome << "('" << c.texto << "')";
    }
}

}  // namespace
}  // namespace kv

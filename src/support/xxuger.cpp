/*
 * Formats, checks and takes apart dates, times and short codes held as text. Formata_Data brings
 * several layouts to DD/MM/YYYY where it can, and the Data_ functions then cut day, month and year
 * from fixed positions of that layout. Times are built by Formata_Hora, checked by Hora_Valida,
 * which can report through a message object, and added by Soma_Horas, which throws HoraInvalida on
 * text it cannot parse.
 */
#include "support/xxuger.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "support/texto.h"
#include "support/xxumsg.h"

namespace kv {

namespace {

// Characters inicio..inicio+n-1 of t, counted from 1; whatever part of that range lies
// outside t is left out (a short text gives a short or empty piece, never an error).
std::string Copia(std::string_view t, std::size_t inicio, std::size_t n) {
    // substr throws when the start lies past the end, and a start of 0 would wrap around in inicio
    // - 1; both give an empty piece here. substr itself shortens n to what is left.
    if (inicio < 1 || inicio > t.size()) return {};
    return std::string(t.substr(inicio - 1, n));
}

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}

// Four-digit year of a two-digit one: 00..49 -> 2000s, 50..99 -> 1900s.
std::string Seculo(const std::string& yy) {
    // Comparing as text matches numeric order because both sides have two digits.
    return (yy < "50" ? "20" : "19") + yy;
}

// MM + YY (the MMYY and MM/YY forms).
std::string MesAno(const std::string& mm, const std::string& yy) {
    return mm + "/" + (mm == "00" ? std::string("0000") : Seculo(yy));
}

// DD + MM + YY (the DDMMYY and DD/MM/YY forms). A "month" above 12 means the text was a
// month with a four-digit year.
std::string DiaMesAno(const std::string& dd, const std::string& mm, const std::string& yy) {
    if (dd == "00" && mm == "00") return "00/00/0000";
    // "122024" arrives cut as 12, 20 and 24; 20 cannot be a month, so the last two pieces are
    // joined again and give "12/2024".
    if (mm > "12") return dd + "/" + mm + yy;
    return dd + "/" + mm + "/" + Seculo(yy);
}

bool DataZerada(std::string_view t) {
    return t.empty() || t == "00/00/0000";
}

// "H:MM", "HH:MM" or "HH:MM:SS" as seconds since midnight.
std::optional<int> Segundos(std::string_view t) {
    // An empty time counts as midnight, so adding it in Soma_Horas changes nothing.
    if (t.empty()) return 0;
    int partes[3] = {0, 0, 0};
    int qtde = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t inicio = i;
        int valor = 0;
        while (i < t.size() && EhDigito(t[i])) valor = valor * 10 + (t[i++] - '0');
        const std::size_t largura = i - inicio;
        const bool primeira = qtde == 0;
        // Only the first part may have a single digit: "8:05" passes, "08:5" does not. A trailing
        // colon leaves a part of width 0 and is refused too.
        if (largura == 0 || largura > 2 || (!primeira && largura != 2)) return std::nullopt;
        // Refuses a fourth part before it could be written past the end of partes.
        if (qtde == 3) return std::nullopt;
        partes[qtde++] = valor;
        if (i == t.size()) break;
        if (t[i] != ':') return std::nullopt;
        ++i;
    }
    // At least hours and minutes are required, so "08" alone fails; seconds left out stay 0.
    if (qtde < 2 || partes[0] > 23 || partes[1] > 59 || partes[2] > 59) return std::nullopt;
    return partes[0] * 3600 + partes[1] * 60 + partes[2];
}

}  // namespace

HoraInvalida::HoraInvalida(const std::string& hora)
    : std::runtime_error(cp1252("Hora inválida: '") + hora + "'"), hora_(hora) {}

// The layout is chosen only by length and by whether there is a slash; digits and calendar are not
// checked. "0324" becomes "03/2024" and "150399" becomes "15/03/1999". A length with no known
// layout comes back unchanged.
std::string Formata_Data(std::string_view t) {
    if (t.empty() || t == "0") return "00/00/0000";
    const std::string s(t);
    if (s.find('/') == std::string::npos) {
        switch (s.size()) {
            case 4:
                return MesAno(Copia(s, 1, 2), Copia(s, 3, 2));
            case 6:
                return DiaMesAno(Copia(s, 1, 2), Copia(s, 3, 2), Copia(s, 5, 2));
            case 8:
                return Copia(s, 1, 2) + "/" + Copia(s, 3, 2) + "/" + Copia(s, 5, 4);
            default:
                return s;
        }
    }
    switch (s.size()) {
        case 5:
            return MesAno(Copia(s, 1, 2), Copia(s, 4, 2));
        case 7:
            return Copia(s, 1, 2) + "/" + Copia(s, 4, 4);
        case 8:
            return DiaMesAno(Copia(s, 1, 2), Copia(s, 4, 2), Copia(s, 7, 2));
        case 10:
            return Copia(s, 1, 2) + "/" + Copia(s, 4, 2) + "/" + Copia(s, 7, 4);
        default:
            return s;
    }
}

// Expects DD/MM/YYYY. Missing pieces are empty, so an empty date gives "//".
std::string Data_AAAAMMDD(std::string_view t) {
    return Copia(t, 7, 4) + "/" + Copia(t, 4, 2) + "/" + Copia(t, 1, 2);
}

// Digits are taken from the end and other characters ignored: "930" gives "09:30" and "12345"
// gives "23:45". The range is not checked, so "9999" gives "99:99"; Hora_Valida is the one that
// tests it.
std::string Formata_Hora(std::string_view t) {
    std::string r = "00:00";
    // Template positions filled from the right; the colon is skipped.
    constexpr std::size_t kPosicoes[] = {4, 3, 1, 0};
    std::size_t preenchidas = 0;
    for (auto it = t.rbegin(); it != t.rend(); ++it) {
        if (!EhDigito(*it)) continue;
        // With five or more digits only the last four fit; the leading extra digits are
        // dropped, so the result stays five characters.
        if (preenchidas == std::size(kPosicoes)) break;
        r[kPosicoes[preenchidas++]] = *it;
    }
    return r;
}

// An empty time is valid. The bounds are compared as text, so "12" fails because its minutes are
// empty and sort before "00". With a null mensagens the result is returned without a message.
bool Hora_Valida(std::string_view t, Mensagens* mensagens) {
    if (t.empty()) return true;
    const std::string hh = Copia(t, 1, 2);
    const std::string mm = Copia(t, 4, 2);
    const bool valida = t.size() <= 5 && hh >= "00" && hh <= "23" && mm >= "00" && mm <= "59";
    if (!valida && mensagens != nullptr) mensagens->Mostra_Mensagem(cp1252("Hora inválida !!!"));
    return valida;
}

std::string Soma_Horas(std::string_view a, std::string_view b) {
    const auto sa = Segundos(a);
    if (!sa) throw HoraInvalida(std::string(a));
    const auto sb = Segundos(b);
    if (!sb) throw HoraInvalida(std::string(b));
    // Seconds are added before being dropped, so two times of 40 and 30 seconds make one minute.
    // The remainder wraps at midnight: 23:30 plus 01:45 is 90900 seconds, leaving 4500, or 01:15.
    const int minutos = ((*sa + *sb) % 86400) / 60;
    const int h = minutos / 60;
    const int m = minutos % 60;
    return std::string{static_cast<char>('0' + h / 10), static_cast<char>('0' + h % 10), ':',
                       static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10)};
}

std::string So_Numeros(std::string_view t) {
    std::string r;
    std::copy_if(t.begin(), t.end(), std::back_inserter(r), EhDigito);
    return r;
}

// Wider than DataZerada: a zero day or month is enough, so "15/00/2024" counts as empty.
bool Data_Vazia(std::string_view t) {
    return DataZerada(t) || Copia(t, 1, 2) == "00" || Copia(t, 4, 2) == "00";
}

std::string Data_AAAA_MM(std::string_view t) {
    // The zero form keeps the YYYY-MM shape, so Eh_Periodo accepts it as well.
    if (DataZerada(t)) return "0000-00";
    return Copia(t, 7, 4) + "-" + Copia(t, 4, 2);
}

std::string Data_Ano(std::string_view t) {
    return DataZerada(t) ? "0000" : Copia(t, 7, 4);
}

std::string Data_Mes(std::string_view t) {
    return DataZerada(t) ? "00" : Copia(t, 4, 2);
}

// An item counts only when a comma follows it: "01,02," holds both, while text after the last
// comma is not compared. Just the first 10 characters of each entry take part, so a longer item
// never matches.
bool Existe_Na_Lista(std::string_view item, std::string_view lista) {
    std::size_t inicio = 0;
    for (std::size_t virgula = lista.find(','); virgula != std::string_view::npos;
         virgula = lista.find(',', inicio)) {
        if (lista.substr(inicio, std::min<std::size_t>(virgula - inicio, 10)) == item) return true;
        inicio = virgula + 1;
    }
    return false;
}

bool Eh_Periodo(std::string_view t) {
    // The size test comes first so that the positions read after it exist. Year and month are
    // compared as text with upper limits only.
    return t.size() == 7 && t[4] == '-' && t.substr(0, 4) <= "2100" && t.substr(5, 2) <= "12";
}
// Like the checks below, this looks at length alone, so letters pass too.
bool Eh_Folha(std::string_view t) {
    return t.size() == 2;
}
bool Eh_Sequen(std::string_view t) {
    return !t.empty();
}
bool Eh_Verba(std::string_view t) {
    return t.size() == 4;
}
bool Eh_Ano(std::string_view t) {
    return t.size() == 4;
}
bool Eh_ClaFol(std::string_view t) {
    return t.size() == 2;
}

}  // namespace kv

/*
 * Turns a local date and time into weekdays, later dates, differences and fixed-width texts, doing
 * the day arithmetic on a serial day count without any time zone, and fills one from the system
 * clock.
 */
#include "shell/relogio.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "support/plataforma.h"

namespace kv {

namespace {
std::chrono::sys_days Dias(const DataHora& d) {
    using namespace std::chrono;
    return sys_days{year{d.Ano} / month{static_cast<unsigned>(d.Mes)} /
                    day{static_cast<unsigned>(d.Dia)}};
}
}  // namespace

int DataHora::DiaSemana() const {
    // c_encoding counts from Sunday = 0, so Saturday, 6, becomes 7.
    return static_cast<int>(std::chrono::weekday{Dias(*this)}.c_encoding()) + 1;
}

DataHora DataHora::MaisDias(int dias) const {
    using namespace std::chrono;
    // Going through the day count carries month and year: 31/12/2024 plus 1 gives 01/01/2025.
    year_month_day ymd{Dias(*this) + days{dias}};
    DataHora r = *this;
    r.Ano = static_cast<int>(ymd.year());
    r.Mes = static_cast<int>(static_cast<unsigned>(ymd.month()));
    r.Dia = static_cast<int>(static_cast<unsigned>(ymd.day()));
    return r;
}

std::string DataHora::DataCurta() const {
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", Dia % 100, Mes % 100, Ano % 10000);
    return b;
}

std::string DataHora::HoraCompleta() const {
    char b[16];
    // The zero padding lets the timetable compare times as text: "09:05" sorts before "10:00".
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", Hora % 100, Minuto % 100, Segundo % 100);
    return b;
}

bool DataHora::MesmaData(const DataHora& o) const {
    return Ano == o.Ano && Mes == o.Mes && Dia == o.Dia;
}

bool DataHora::DataMaiorQue(const DataHora& o) const {
    return Dias(*this) > Dias(o);
}

long long DataHora::SegundosAte(const DataHora& o) const {
    const auto segundos = [](const DataHora& d) {
        // Every day counts as 86400 seconds, so 23:59:50 to 00:00:10 the next day gives 20, and a
        // daylight-saving change appears as a jump.
        return static_cast<long long>(Dias(d).time_since_epoch().count()) * 86400 +
               d.Hora * 3600LL + d.Minuto * 60LL + d.Segundo;
    };
    return segundos(o) - segundos(*this);
}

DataHora RelogioSistema::Agora() const {
    const std::tm tm = plataforma::HoraLocal(std::time(nullptr));
    return DataHora{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace kv

// The clock, injected so that the timetable and the run stamp can be tested.
#pragma once

#include <string>

namespace kv {

// A local date and time. DiaSemana: 1 = Sunday .. 7 = Saturday.
struct DataHora {
    int Ano = 2000, Mes = 1, Dia = 1;
    int Hora = 0, Minuto = 0, Segundo = 0;

    int DiaSemana() const;
    DataHora MaisDias(int dias) const;           // same time of day, n days later
    std::string DataCurta() const;               // DD/MM/AAAA (the system's short date format)
    std::string HoraCompleta() const;            // HH:MM:SS (the system's time format)
    bool MesmaData(const DataHora& o) const;     // same day
    bool DataMaiorQue(const DataHora& o) const;  // a later day
    // Seconds from this moment to `o` (negative when `o` is earlier), by the calendar.
    long long SegundosAte(const DataHora& o) const;
    friend bool operator==(const DataHora&, const DataHora&) = default;
};

class Relogio {
  public:
    virtual ~Relogio() = default;
    virtual DataHora Agora() const = 0;
};

// The computer's local time.
class RelogioSistema : public Relogio {
  public:
    DataHora Agora() const override;
};

// Tests: a clock that only moves when told.
class RelogioFixo : public Relogio {
  public:
    explicit RelogioFixo(DataHora agora) : agora_(agora) {}
    DataHora Agora() const override { return agora_; }
    void Ajusta(DataHora agora) { agora_ = agora; }

  private:
    DataHora agora_;
};

}  // namespace kv

// Text utilities for dates (DD/MM/AAAA), times (HH:MM), periods (AAAA-MM), digit strings,
// comma lists and the format checks of change-queue keys. All texts are Windows-1252 bytes
// and are compared as texts, never as numbers (except in Soma_Horas).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kv {

class Mensagens;

// Raised by Soma_Horas for an operand that is not a time of day.
class HoraInvalida : public std::runtime_error {
  public:
    explicit HoraInvalida(const std::string& hora);
    const std::string& Hora() const { return hora_; }

  private:
    std::string hora_;
};

std::string Formata_Data(std::string_view t);
std::string Data_AAAAMMDD(std::string_view t);
std::string Formata_Hora(std::string_view t);
// Shows "Hora inválida !!!" through `mensagens` (when given) before answering false.
bool Hora_Valida(std::string_view t, Mensagens* mensagens = nullptr);
// Sum of two times of day ("HH:MM" or "HH:MM:SS", empty = 00:00), wrapped past midnight.
std::string Soma_Horas(std::string_view a, std::string_view b);
std::string So_Numeros(std::string_view t);
bool Data_Vazia(std::string_view t);
std::string Data_AAAA_MM(std::string_view t);
std::string Data_Ano(std::string_view t);
std::string Data_Mes(std::string_view t);
bool Existe_Na_Lista(std::string_view item, std::string_view lista);

bool Eh_Periodo(std::string_view t);
bool Eh_Folha(std::string_view t);
bool Eh_Sequen(std::string_view t);
bool Eh_Verba(std::string_view t);
bool Eh_Ano(std::string_view t);
bool Eh_ClaFol(std::string_view t);

}  // namespace kv

// A pass over the whole portal: instead of the change queue, the group loops get a queue row
// for every record of the payroll and for every row of the portal (so that rows whose source
// is gone reach the mappings' delete paths), built in memory from the coverage table, group by
// group in the order a run takes them. Groups "5" and "7" are built company by company, and
// group "5" in blocks of employees, so memory stays bounded whatever the payroll's size.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "db/dataset.h"
#include "engine/exportacao.h"
#include "mappings/cobertura.h"

namespace kv {

class PassagemCompleta : public FonteFila {
  public:
    // `desde`: "AAAA-MM" limits monthly results and movements to periods from that month on
    // (empty: all). `conferencia` is told, at each group's start, how many rows each of the
    // group's portal tables holds, and the tables' primary keys.
    PassagemCompleta(Exportacao& exportacao, std::string desde, Conferencia* conferencia);

    std::size_t Seleciona(const std::string& grupo, Cursor& fila) override;

    // "AAAA-MM" with a month from 01 to 12.
    static bool PeriodoValido(const std::string& periodo);

    // Employees per block of group "5".
    std::size_t FuncionariosPorBloco = 2000;
    // "AAAA-MM": the month the pass stands in for a run of.
    std::string MesDaPassagem;

  private:
    using Linha = std::array<std::string, 7>;  // SUBGRU, CODIG1 .. CODIG6

    // The rows of the group's table entries whose rows satisfy `condicao` (may be empty).
    void Enumera(const Cobertura& c, const std::string& condicao, std::vector<Linha>& linhas);
    // Sorted in the queue's order, each row once, into the cursor; false when there is none.
    bool Preenche(std::vector<Linha>& linhas, Cursor& fila);
    // The next company (and block of employees) with rows; false at the end of the group.
    bool ProximaParte(Cursor& fila);
    void ContaPortal(const std::string& grupo);
    void LeChavesPortal();
    Dataset& Le(LadoCobertura lado, const std::string& sql);

    Exportacao& x_;
    std::string desde_;
    // Rows of stand-in entries (Cobertura::Suplente) waiting for the rows they stand in for.
    std::vector<std::pair<unsigned char, Linha>> suplentes_;
    Conferencia* conferencia_;
    bool chavesLidas_ = false;
    std::string grupo_;
    std::vector<std::string> empresas_;
    std::size_t empresa_ = 0;
    // Registrations that start each block of the current company; the first block is open
    // below and the last above, so no employee of the portal falls between blocks.
    std::vector<std::string> blocos_;
    std::size_t bloco_ = 0;
    Dataset folha_{"passagem"};
    Dataset parametros_{"passagem"};
    Dataset portal_{"passagem"};
};

}  // namespace kv

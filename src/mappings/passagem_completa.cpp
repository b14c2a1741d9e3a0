#include "mappings/passagem_completa.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "db/KVDNET.h"
#include "db/Kvddad.h"
#include "db/acessos.h"

namespace kv {

namespace {

using acessos::Literal;

// A Linha holds these columns from SUBGRU on, in this order: element 0 is SUBGRU and elements 1 to
// 6 are CODIG1 to CODIG6.
const std::vector<std::string> ColunasFila{"CODGRU", "SUBGRU", "CODIG1", "CODIG2",
                                           "CODIG3", "CODIG4", "CODIG5", "CODIG6"};
const std::vector<std::string> OrdemFila{"CODGRU", "SUBGRU", "CODIG1", "CODIG2",
                                         "CODIG3", "CODIG4", "CODIG5"};

// The first part opens the clause and later ones extend it: "A", then "B", gives " WHERE A AND B".
// An empty part changes nothing.
void Junta(std::string& condicao, const std::string& mais) {
    if (mais.empty()) return;
    condicao += condicao.empty() ? " WHERE " : " AND ";
    condicao += mais;
}

bool PorEmpresa(const std::string& grupo) {
    return grupo == "5" || grupo == "7";
}

// A code that names no column of the table.
bool Constante(const char* cod) {
    // The code must not be null; callers test that first. MesCorrente is compared by its text, not
    // by its address.
    return cod[0] == '=' || cod == std::string_view(MesCorrente);
}

}  // namespace

PassagemCompleta::PassagemCompleta(Exportacao& exportacao, std::string desde,
                                   Conferencia* conferencia)
    : x_(exportacao), desde_(std::move(desde)), conferencia_(conferencia) {
    // One dataset per database, so a read on one side leaves an open cursor of another side alone.
    folha_.Vincula(x_.Kvmdad.SGDBVardelD, BancoDados);
    parametros_.Vincula(x_.Kvmdad.SGDBVardelP, BancoParametros);
    portal_.Vincula(x_.KvmNet.SGDBVardelN, BancoPortal);
}

bool PassagemCompleta::PeriodoValido(const std::string& p) {
    // The length is checked first, which keeps the indexes below in range.
    if (p.size() != 7 || p[4] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u})
        if (!std::isdigit(static_cast<unsigned char>(p[i]))) return false;
    const std::string mes = p.substr(5);
    // Two-digit texts compare like numbers: "2024-12" passes, "2024-00" and "2024-13" do not.
    return mes >= "01" && mes <= "12";
}

// The result is a shared dataset: the next read on the same side closes it, so callers must take
// what they need before reading again.
Dataset& PassagemCompleta::Le(LadoCobertura lado, const std::string& sql) {
    Dataset& d = lado == LadoCobertura::Portal       ? portal_
                 : lado == LadoCobertura::Parametros ? parametros_
                                                     : folha_;
    d.Close();
    d.CommandText = sql;
    d.Open();
    return d;
}

void PassagemCompleta::Enumera(const Cobertura& c, const std::string& condicao,
                               std::vector<Linha>& linhas) {
    // A constant entry reads no table and gives exactly one row. Codes without "=" stay empty in
    // it.
    if (c.Lado == LadoCobertura::Constante) {
        Linha l;
        l[0] = c.Subgrupo;
        for (std::size_t i = 0; i < 6; ++i)
            if (c.Codigos[i] && c.Codigos[i][0] == '=') l[i + 1] = c.Codigos[i] + 1;
        linhas.push_back(std::move(l));
        return;
    }
    // A column that serves two codes is selected once and read for both. At least one code must
    // name a column, or the SELECT would have no list.
    std::vector<std::string> colunas;
    for (const char* cod : c.Codigos)
        if (cod && !Constante(cod) &&
            std::find(colunas.begin(), colunas.end(), cod) == colunas.end())
            colunas.emplace_back(cod);
    std::string sql = "SELECT DISTINCT ";
    for (std::size_t i = 0; i < colunas.size(); ++i) sql += (i ? ", " : "") + colunas[i];
    sql += std::string(" FROM ") + c.Tabela;
    std::string onde;
    if (c.Filtro) Junta(onde, c.Filtro);
    // Periods written as AAAA-MM sort as text in time order, so a plain comparison suffices.
    // Without a start, or for an entry without a period column, every period is taken.
    if (c.Periodo && !desde_.empty())
        Junta(onde, std::string(c.Periodo) + " >= " + Literal(desde_));
    Junta(onde, condicao);
    Cursor& r = Le(c.Lado, sql + onde).cursor;
    std::vector<int> indice;
    for (const char* cod : c.Codigos)
        indice.push_back(cod && !Constante(cod) ? r.IndiceCampo(cod) : -1);
    for (r.First(); !r.Vazio() && !r.Eof(); r.Next()) {
        Linha l;
        l[0] = c.Subgrupo;
        for (std::size_t i = 0; i < 6; ++i) {
            const char* cod = c.Codigos[i];
            if (!cod) continue;
            // The "=" test comes first because such codes also have index -1; "=3010" yields
            // "3010". The remaining -1 stands for the month of the pass.
            l[i + 1] = cod[0] == '='   ? std::string(cod + 1)
                       : indice[i] < 0 ? MesDaPassagem
                                       : r.Valor(static_cast<std::size_t>(indice[i]));
        }
        if (c.Suplente)
            suplentes_.emplace_back(c.Suplente, std::move(l));
        else
            linhas.push_back(std::move(l));
    }
    r.Fechar();
}

bool PassagemCompleta::Preenche(std::vector<Linha>& linhas, Cursor& fila) {
    // Sorting first is required twice: unique removes only neighbours, and the search below needs
    // sorted rows.
    const auto ordena = [&linhas] {
        std::sort(linhas.begin(), linhas.end());
        linhas.erase(std::unique(linhas.begin(), linhas.end()), linhas.end());
    };
    ordena();
    // Stand-ins, the longest shared part first: each only where nothing taken before it has
    // the same first values.
    std::stable_sort(suplentes_.begin(), suplentes_.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < suplentes_.size();) {
        const std::size_t n = suplentes_[i].first;
        const std::size_t antes = linhas.size();
        for (; i < suplentes_.size() && suplentes_[i].first == n; ++i) {
            Linha& l = suplentes_[i].second;
            // The values after the first n stay empty and so sort lowest; the search therefore
            // lands on the first row that shares those n values, if there is one.
            Linha prefixo;
            std::copy_n(l.begin(), n, prefixo.begin());
            // The rows appended in this round are not sorted yet, so the search stops at antes.
            // The iterators are taken anew each time, since push_back may move the rows.
            const auto it = std::lower_bound(linhas.begin(),
                                             linhas.begin() + static_cast<long>(antes), prefixo);
            if (it != linhas.begin() + static_cast<long>(antes) &&
                std::equal(prefixo.begin(), prefixo.begin() + static_cast<long>(n), it->begin()))
                continue;
            linhas.push_back(std::move(l));
        }
        ordena();
    }
    suplentes_.clear();
    fila.Recomeca();
    std::vector<std::string> valores(ColunasFila.size());
    valores[0] = grupo_;
    for (const Linha& l : linhas) {
        std::copy(l.begin(), l.end(), valores.begin() + 1);
        fila.AcrescentaLinha(valores);
    }
    fila.Conclui();
    const bool alguma = !linhas.empty();
    linhas.clear();
    linhas.shrink_to_fit();
    return alguma;
}

void PassagemCompleta::LeChavesPortal() {
    if (chavesLidas_ || !conferencia_) return;
    // Set before the read, so the keys are collected once per object; a second read would append
    // every column again.
    chavesLidas_ = true;
    // The order by field position keeps the columns of a composite key in their declared order.
    Cursor& r = Le(LadoCobertura::Portal,
                   "SELECT rc.RDB$RELATION_NAME AS TABELA, s.RDB$FIELD_NAME AS COLUNA "
                   "FROM RDB$RELATION_CONSTRAINTS rc JOIN RDB$INDEX_SEGMENTS s "
                   "ON s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME "
                   "WHERE rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                   "ORDER BY rc.RDB$RELATION_NAME, s.RDB$FIELD_POSITION")
                    .cursor;
    for (r.First(); !r.Vazio() && !r.Eof(); r.Next())
        conferencia_->ChavesPortal[r.Campo("TABELA")].push_back(r.Campo("COLUNA"));
    r.Fechar();
}

void PassagemCompleta::ContaPortal(const std::string& grupo) {
    if (!conferencia_) return;
    for (const std::string& tabela : TabelasPortalDoGrupo(grupo)) {
        const char* periodo = nullptr;
        // The count gets the same lower period limit as the selection, so that both cover the same
        // span. If several entries name a period column, the last one decides.
        for (const auto& c : TabelaCobertura())
            if (c.Lado == LadoCobertura::Portal && tabela == c.Tabela && c.Periodo)
                periodo = c.Periodo;
        std::string sql = "SELECT COUNT(*) AS N FROM " + tabela;
        if (periodo && !desde_.empty())
            sql += std::string(" WHERE ") + periodo + " >= " + Literal(desde_);
        Cursor& r = Le(LadoCobertura::Portal, sql).cursor;
        conferencia_->NoPortal(tabela, std::stoull(r.Campo("N")));
        r.Fechar();
    }
}

std::size_t PassagemCompleta::Seleciona(const std::string& grupo, Cursor& fila) {
    grupo_ = grupo;
    fila = Cursor::EmMemoria("passagem completa, grupo " + grupo, ColunasFila, OrdemFila);
    LeChavesPortal();
    ContaPortal(grupo);
    if (!PorEmpresa(grupo)) {
        std::vector<Linha> linhas;
        // Group "0" has a coverage list of its own.
        const auto entradas = grupo == "0" ? CoberturaGrupo0() : TabelaCobertura();
        for (const auto& c : entradas)
            if (grupo == c.Grupo) Enumera(c, {}, linhas);
        Preenche(linhas, fila);
        return fila.RecordCount();
    }
    // Companies whose rows a run would export: the others' rows are dropped by the group loops
    // unread, and their portal rows stay out of reach.
    empresas_.clear();
    empresa_ = 0;
    blocos_.clear();
    bloco_ = 0;
    Cursor& e =
        Le(LadoCobertura::Folha, "SELECT CODEMP FROM KVTEMP WHERE EXPWEB = 'S' ORDER BY CODEMP")
            .cursor;
    for (e.First(); !e.Vazio() && !e.Eof(); e.Next()) empresas_.push_back(e.Campo("CODEMP"));
    e.Fechar();
    // The lambda captures this, so this object must outlive the queue's use of it.
    fila.DefineContinuacao([this](Cursor& c) {
        const bool mais = ProximaParte(c);
        if (mais) {
            const auto n = static_cast<int>(c.RecordCount());
            x_.ctx.QtdeLidos += n;
            // The group's bar runs over each part: the whole group is not counted beforehand.
            x_.painel.BrPerc1.SetMax(n);
            x_.painel.BrPerc1.SetPosition(0);
        }
        return mais;
    });
    // The first part is counted by the queue selection itself.
    if (!ProximaParte(fila)) fila.Recomeca();
    return fila.RecordCount();
}

bool PassagemCompleta::ProximaParte(Cursor& fila) {
    std::vector<Linha> linhas;
    // Parts without any row are skipped, so false means that no company is left.
    while (empresa_ < empresas_.size()) {
        const std::string& codemp = empresas_[empresa_];
        std::string condicao = std::string(ColunaEmpresa) + " = " + Literal(codemp);
        if (grupo_ == "5") {
            // Empty means a company is just beginning: while one is in progress the list holds at
            // least the unbounded first block.
            if (blocos_.empty()) {
                // The company's employees in the payroll, in blocks.
                blocos_.push_back({});
                Cursor& r = Le(LadoCobertura::Folha, std::string("SELECT ") + ColunaRegistro +
                                                         " FROM KVCCAD WHERE " + condicao +
                                                         " ORDER BY " + ColunaRegistro)
                                .cursor;
                std::size_t n = 0;
                for (r.First(); !r.Vazio() && !r.Eof(); r.Next())
                    if (n++ % FuncionariosPorBloco == 0 && n > 1)
                        blocos_.push_back(r.Campo(ColunaRegistro));
                r.Fechar();
                bloco_ = 0;
            }
            // The first block has no lower limit and the last no upper one, so registrations
            // missing from KVCCAD still fall into a block. Inner limits are half-open, which keeps
            // neighbouring blocks from overlapping.
            if (bloco_ > 0)
                condicao +=
                    std::string(" AND ") + ColunaRegistro + " >= " + Literal(blocos_[bloco_]);
            if (bloco_ + 1 < blocos_.size())
                condicao +=
                    std::string(" AND ") + ColunaRegistro + " < " + Literal(blocos_[bloco_ + 1]);
            // The position advances before the reads; condicao already holds this block's limits,
            // so clearing the list is harmless.
            if (++bloco_ >= blocos_.size()) {
                blocos_.clear();
                ++empresa_;
            }
        } else {
            ++empresa_;
        }
        // All entries of the group are read for the same part, so an employee's rows from
        // different tables are sorted together.
        for (const auto& c : TabelaCobertura())
            if (grupo_ == c.Grupo) Enumera(c, condicao, linhas);
        if (Preenche(linhas, fila)) return true;
    }
    return false;
}

}  // namespace kv

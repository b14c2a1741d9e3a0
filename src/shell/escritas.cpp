/*
 * Prints the write statements counted by the two database connections: a table for the portal, one
 * figure for the queue and, after a real run, the timing of the grouped commits. The counts are
 * read the same way in both modes; simulacao changes the wording and leaves out the commit line.
 */
#include "shell/escritas.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "shell/agente.h"
#include "support/texto.h"

namespace kv {

namespace {

void Linha(std::FILE* saida, const std::string& texto) {
    std::fprintf(saida, "%s\n", textoConsole(texto).c_str());
}

std::string Numero(std::uint64_t n) {
    return alinhaDireita(n, 9);
}

}  // namespace

void MostraEscritas(std::FILE* saida, const Agente& agente, bool simulacao) {
    const Contagem portal = agente.Conexoes.KvmNet.SGDBVardelN.Contador();
    const Contagem folha = agente.Conexoes.Kvmdad.SGDBVardelD.Contador();
    if (simulacao) Linha(saida, cp1252("Simulação: nada foi gravado no portal nem na fila."));
    Linha(saida, simulacao ? cp1252("Comandos que a atualização faria no portal:")
                           : cp1252("Comandos gravados no portal:"));
    if (portal.tabelas.empty()) {
        Linha(saida, "  (nenhum)");
    } else {
        Linha(saida, "  Tabela       INSERT   UPDATE   DELETE");
        ComandosTabela total;
        for (const auto& [tabela, n] : portal.tabelas) {
            std::string nome = tabela;
            // Pads a short name to 10 characters but never cuts a longer one, which pushes its
            // numbers to the right instead. Two spaces, 10 for the name and 9 for the first number
            // make 21, the column where INSERT ends in the heading.
            nome.resize(std::max<std::size_t>(nome.size(), 10), ' ');
            Linha(saida,
                  "  " + nome + Numero(n.inclusoes) + Numero(n.alteracoes) + Numero(n.exclusoes));
            total.inclusoes += n.inclusoes;
            total.alteracoes += n.alteracoes;
            total.exclusoes += n.exclusoes;
        }
        Linha(saida, "  Total     " + Numero(total.inclusoes) + Numero(total.alteracoes) +
                         Numero(total.exclusoes));
    }
    // The queue is counted on the payroll connection, not the portal's; no entry for KVWNET means
    // no statement was counted for it, hence 0.
    const auto fila = folha.tabelas.find("KVWNET");
    const std::uint64_t excluidas = fila == folha.tabelas.end() ? 0 : fila->second.exclusoes;
    Linha(saida, (simulacao ? cp1252("Linhas que sairiam da fila: ")
                            : cp1252("Linhas excluídas da fila: ")) +
                     std::to_string(excluidas));
    if (!simulacao) {
        const CommitsEmGrupo& commits = agente.Export.Commits;
        Linha(saida, "Grupos confirmados: " + std::to_string(commits.Grupos()) +
                         cp1252("; o mais longo manteve escritas pendentes por ") +
                         std::to_string(commits.MaiorEspera().count()) +
                         " ms; o commit mais longo levou " +
                         std::to_string(commits.MaiorCommit().count()) + " ms");
    }
    std::fflush(saida);
}

}  // namespace kv

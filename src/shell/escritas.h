// What a run wrote to the databases, or in a dry run would have written: per portal table the
// INSERT, UPDATE and DELETE statements the export carried out, and the queue rows it deleted.
// Printed by `--run --dry-run`, and by `--run` when KVNETW8_CONTAGEM asks for the counts.
#pragma once

#include <cstdio>

namespace kv {

class Agente;

void MostraEscritas(std::FILE* saida, const Agente& agente, bool simulacao);

}  // namespace kv

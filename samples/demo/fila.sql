-- The change queue of the demo (payroll data database, dialect 1): what the payroll suite
-- queued while May 2025 was closed. Every group, subgroup and record kind appears, with a few
-- rows the agent must drop. Comments hold no semicolon and no quote.

-- Group 0: one code of every list, and a list the portal does not know.
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABSEX', 'M', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABSEX', 'F', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABINS', '07', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABINS', '09', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABCIV', '2', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TIPADM', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'RELEMP', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABDEF', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABRAC', '3', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TIPCON', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TIPPAG', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TIPAVI', '2', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABVIN', '10', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABCAT', '01', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABPER', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABTUR', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABSIT', '10', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TIPSAL', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TIPVER', 'P', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TIPVER', 'B', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TIPINF', 'H', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'DEPVIN', '1', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABNAC', '20', '', '', '', '');
INSERT INTO KVWNET VALUES ('0', 'PAR', 'TABXYZ', '1', '', '', '', '');

-- Group 1: payroll reference tables.
INSERT INTO KVWNET VALUES ('1', 'FOL', '01', '00', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'FOL', '02', '00', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'FOL', '90', '00', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'FOL', '01', '05', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'FER', '0001', '01/05/2025', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'FER', '0001', '07/09/2025', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'FER', '0001', '00/00/0000', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'BCO', '001', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'BCO', '237', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'BCO', '341', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'AGE', '001', '1234', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'AGE', '237', '0456', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'CAU', '01', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'CAU', '02', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'CRG', '0001', '000001', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'CRG', '0001', '000003', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'CRG', '0002', '000001', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'FRE', '0001', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'FRE', '0002', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'SIN', '0001', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'SIN', '0002', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'CLA', '0001', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'VER', '0000', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'VER', '0000', '0002', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'VER', '0000', '0601', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'VER', '0000', '0901', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'VER', '0000', '0902', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'VER', '0001', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'ESC', '', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('1', 'ZZZ', '1', '', '', '', '', '');

-- Group 2: companies and their organisation charts (department 0001/0099 was closed).
INSERT INTO KVWNET VALUES ('2', 'EMP', '0001', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'EMP', '0002', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'EMP', '0003', '', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'DEP', '0001', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'DEP', '0001', '0002', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'DEP', '0002', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'DEP', '0001', '0099', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'SET', '0001', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'SET', '0001', '0002', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'SET', '0002', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'SEC', '0001', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'SEC', '0002', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'CCU', '0001', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'CCU', '0001', '0002', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'CCU', '0002', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'TOM', '0001', '0001', '', '', '', '');
INSERT INTO KVWNET VALUES ('2', 'TOM', '0002', '0001', '', '', '', '');

-- Group 5: employees. CODIG3 is the record kind, CODIG4 to CODIG6 the record key.
-- 0001/000001: registration, documents, birth place, address, spouse, dependants, vacation,
-- position, salary, placement, contribution summary, results of payrolls 01 (closed) and
-- 02 (open: the row waits), averages, provisions, income statement.
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3020', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3030', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3040', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3050', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3060', '0001', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3060', '0002', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3090', '2024', '0001', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3100', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3110', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3120', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '3140', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '4010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '4010', '2025-05', '02', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '4040', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '4080', '2025-05', '90', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000001', '4090', '2024', '', '');
-- 0001/000002: a work accident leave and a vacation recalculated after a cancelled calculation.
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3020', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3030', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3040', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3060', '0001', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3080', '0001', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3090', '2024', '0001', 'CNC');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3100', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3110', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '3120', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '4010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000002', '4080', '2025-05', '90', '');
-- 0001/000003: newcomer on an experience contract, results of payroll 03 (not for the portal).
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000003', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000003', '3020', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000003', '3070', '0001', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000003', '3100', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000003', '3110', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000003', '3120', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000003', '4010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000003', '4010', '2025-05', '03', '');
-- 0001/000004: left in May, with its rescission.
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000004', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000004', '3110', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000004', '3150', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000004', '4010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000004', '4080', '2025-05', '90', '');
-- 0001/000005: a union contribution, a position missing from the position table, and two rows
-- the agent drops (an unknown record kind and a period written with a one-digit month).
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000005', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000005', '3010', '2025-5', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000005', '3011', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000005', '3050', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000005', '3100', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000005', '3110', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000005', '3130', '2025-03', '01', '0501');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000005', '4010', '2025-05', '01', '');
-- 0001/000009: gone from the payroll, so everything the portal holds for him is deleted.
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000009', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0001', '000009', '4010', '2025-05', '01', '');
-- 0002/000001 and 0002/000002 (left in May: provisions published although payroll 90 is open).
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '3020', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '3040', '', '', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '3100', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '3110', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '3120', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '3140', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '4010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000001', '4080', '2025-05', '90', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000002', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000002', '3150', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000002', '3150', '2025-05', '33', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0002', '000002', '4080', '2025-05', '90', '');
-- 0003/000001: the company is not published, its rows are dropped.
INSERT INTO KVWNET VALUES ('5', 'FUN', '0003', '000001', '3010', '2025-05', '01', '');
INSERT INTO KVWNET VALUES ('5', 'FUN', '0003', '000001', '4010', '2025-05', '01', '');

-- Group 7: company movements of May (CODIG2 is the period, CODIG4 the movement kind).
INSERT INTO KVWNET VALUES ('7', 'MVE', '0001', '2025-05', '', '5010', '', '');
INSERT INTO KVWNET VALUES ('7', 'MVE', '0001', '2025-05', '', '5020', '', '');
INSERT INTO KVWNET VALUES ('7', 'MVE', '0001', '2025-05', '', '5030', '', '');
INSERT INTO KVWNET VALUES ('7', 'MVE', '0001', '2025-05', '', '5040', '', '');
INSERT INTO KVWNET VALUES ('7', 'MVE', '0002', '2025-05', '', '5010', '', '');
INSERT INTO KVWNET VALUES ('7', 'MVE', '0003', '2025-05', '', '5010', '', '');

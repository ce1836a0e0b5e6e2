INSERT INTO types_entity (id, entity_type) VALUES (22, 'board'), (23, 'boardColumn');

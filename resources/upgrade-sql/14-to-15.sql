INSERT INTO types_entity (id, entity_type) VALUES (10, 'note');

INSERT INTO types_entity (id, entity_type) VALUES (8, 'action');

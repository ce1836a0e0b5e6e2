INSERT INTO types_entity (id, entity_type) VALUES (9, 'event');
INSERT INTO field_relative_options (id, field_value) VALUES (16, 'begin'), (17, 'end');

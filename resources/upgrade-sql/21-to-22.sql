INSERT INTO field_relative_options (id, field_value) VALUES (18, 'branch');
